// Reading FTP replies without sockets: assembly of single- and multi-line
// replies, the addresses of passive-mode replies and which replies may
// answer which command line.
#include "testmain.h"

#include "ftp/ftpreplyreader.h"

// Feeds reply lines and reply texts to FtpReplyReader by hand and compares the outcome with table
// rows. Qt Test runs a slot once per row of the _data slot of the same name;
// overlongReplyIsBounded has no table. Assembly needs a reader object that keeps its state from
// line to line, while parsePasv, parseEpsv and fitsLine are static and work from their arguments
// alone.
class TestFtpReplyReader : public QObject
{
    Q_OBJECT

private slots:
    void assembly_data();
    void assembly();
    void overlongReplyIsBounded();
    void passive_data();
    void passive();
    void extendedPassive_data();
    void extendedPassive();
    void fitsLine_data();
    void fitsLine();
};

// The expected lists hold one element per completed reply, not per line, so a dropped line shows
// by adding nothing.
void TestFtpReplyReader::assembly_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("single line") << QList<QByteArray>{"220 Ready\r\n"} << QList<int>{220} << QStringList{"Ready"};
    // "220-" opens the reply and "220 " closes it. The inner " 220" starts with a blank, so it is
    // text. The code and its separator go from the first and last line, and the final CR LF goes
    // too; the lines between stay as received.
    QTest::newRow("multi-line")
        << QList<QByteArray>{"220-Welcome\r\n", "any other text\r\n", " 220 inner\r\n", "220 Ready\r\n"}
        << QList<int>{220} << QStringList{"Welcome\r\nany other text\r\n 220 inner\r\nReady"};
    QTest::newRow("another code inside a multi-line reply")
        << QList<QByteArray>{"250-a\r\n", "226 not the end\r\n", "250 end\r\n"} << QList<int>{250}
        << QStringList{"a\r\n226 not the end\r\nend"};
    // None of the dropped lines may open a reply: 620 fails on its first digit, 160 on its second.
    QTest::newRow("junk and bad digits dropped")
        << QList<QByteArray>{"x\r\n", "620 bad\r\n", "160 bad\r\n", "abc\r\n", "\r\n", "331 Go on\r\n"}
        << QList<int>{331} << QStringList{"Go on"};
    // The length 12 is given because the constructor would otherwise stop at the NUL and the row
    // would lose its point.
    QTest::newRow("NUL ends the line") << QList<QByteArray>{QByteArray("220 Rea\0dy\r\n", 12)} << QList<int>{220}
                                       << QStringList{"Rea"};
    // Just a CR LF is cut from the end of the text, so the final bare LF stays.
    QTest::newRow("bare LF") << QList<QByteArray>{"220-a\n", "220 b\n"} << QList<int>{220}
                             << QStringList{"a\nb\n"};
    // Without a separator the first line is kept whole, code included. The second has the blank,
    // ends the reply and adds no text.
    QTest::newRow("a code without blank does not end the reply")
        << QList<QByteArray>{"226\r\n", "226 \r\n"} << QList<int>{226} << QStringList{"226\r\n"};
    // One reader takes all three replies, so nothing of a finished reply may leak into the next.
    QTest::newRow("replies one after another")
        << QList<QByteArray>{"150 Opening\r\n", "226-Done\r\n", "226 Bye\r\n", "221 Bye\r\n"}
        << QList<int>{150, 226, 221} << QStringList{"Opening", "Done\r\nBye", "Bye"};
}

void TestFtpReplyReader::assembly()
{
    QFETCH(QList<QByteArray>, lines);
    FtpReplyReader reader;
    QList<int> codes;
    QStringList texts;
    for (const QByteArray &line : lines) {
        // True comes with the line that completes a reply; code and text are read before the next
        // line goes in.
        if (reader.addLine(line)) {
            codes << reader.code();
            texts << reader.text();
            QVERIFY(!reader.inReply());
        }
    }
    QTEST(codes, "codes");
    QTEST(texts, "texts");
}

// The filler brings 1000 lines of 1002 bytes, about a million in all. The reader has to stop
// storing text at its limit and still recognise the closing line.
void TestFtpReplyReader::overlongReplyIsBounded()
{
    FtpReplyReader reader;
    QVERIFY(!reader.addLine("250-start\r\n"));
    const QByteArray filler(1000, 'f');
    for (int i = 0; i < 1000; ++i)
        QVERIFY(!reader.addLine(filler + "\r\n"));
    QVERIFY(reader.inReply());
    QVERIFY(reader.addLine("250 end\r\n"));
    QCOMPARE(reader.code(), 250);
    QVERIFY(reader.text().size() <= FtpReplyReader::MaxReplyText);
    // What is kept is the beginning of the reply, not its tail.
    QVERIFY(reader.text().startsWith(QLatin1String("start")));
}

// Lets the enum travel in a QVariant, which the result columns need. It has to stand at file
// scope, ahead of its first use in a column.
Q_DECLARE_METATYPE(FtpReplyReader::PassiveAddress::Result)

void TestFtpReplyReader::passive_data()
{
    using R = FtpReplyReader::PassiveAddress;
    QTest::addColumn<QString>("text");
    QTest::addColumn<R::Result>("result");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    // The port is the fifth number times 256 plus the sixth: 1 * 256 + 144 = 400.
    QTest::newRow("parentheses") << "Entering Passive Mode (192,168,1,7,1,144)." << R::Valid << "192.168.1.7" << 400;
    QTest::newRow("no parentheses") << "Entering Passive Mode 127,0,0,1,4,1" << R::Valid << "127.0.0.1" << 1025;
    // The host keeps its leading zero; it is neither shortened to 10 nor read as octal.
    QTest::newRow("numbers as written") << "=(010,0,0,5,0,21)" << R::Valid << "010.0.0.5" << 21;
    // The port comes from 5 and 6, 5 * 256 + 6 = 1286; the 7 and 8 are ignored.
    QTest::newRow("first six numbers") << "1,2,3,4,5,6,7,8" << R::Valid << "1.2.3.4" << 1286;
    QTest::newRow("five numbers") << "Entering (127,0,0,1,4)" << R::NotFound << "" << 0;
    QTest::newRow("no numbers") << "Entering Passive Mode" << R::NotFound << "" << 0;
    QTest::newRow("byte above 255") << "(127,0,0,1,300,2)" << R::OutOfRange << "" << 0;
    // Both port bytes are in range, but together they give 0, which is no usable port.
    QTest::newRow("port 0") << "(127,0,0,1,0,0)" << R::OutOfRange << "" << 0;
    // A number too large for 32 bits must still count as out of range, not as missing.
    QTest::newRow("overlong number") << "(127,0,0,1,99999999999,1)" << R::OutOfRange << "" << 0;
}

void TestFtpReplyReader::passive()
{
    QFETCH(QString, text);
    const FtpReplyReader::PassiveAddress a = FtpReplyReader::parsePasv(text);
    QTEST(a.result, "result");
    // Host and port are compared for valid results alone; the other rows hold mere fillers there.
    if (a.result == FtpReplyReader::PassiveAddress::Valid) {
        QTEST(a.host, "host");
        QTEST(int(a.port), "port");
    }
}

// There is no host column, as an extended reply names just a port. The character after the
// parenthesis is the delimiter, and three of them precede the port.
void TestFtpReplyReader::extendedPassive_data()
{
    using R = FtpReplyReader::PassiveAddress;
    QTest::addColumn<QString>("text");
    QTest::addColumn<R::Result>("result");
    QTest::addColumn<int>("port");

    QTest::newRow("bars") << "Entering Extended Passive Mode (|||6446|)" << R::Valid << 6446;
    QTest::newRow("another delimiter") << "Ok (!!!21!)" << R::Valid << 21;
    QTest::newRow("no parenthesis") << "Entering Extended Passive Mode |||6446|" << R::NotFound << 0;
    QTest::newRow("parenthesis at the end") << "Entering (" << R::NotFound << 0;
    QTest::newRow("too few parts") << "(||6446)" << R::NotFound << 0;
    QTest::newRow("port 0") << "(|||0|)" << R::OutOfRange << 0;
    QTest::newRow("port above 65535") << "(|||65536|)" << R::OutOfRange << 0;
    // The delimiters are in place here, so a bad port field is out of range, not a reply without
    // an address.
    QTest::newRow("not a number") << "(|||x|)" << R::OutOfRange << 0;
}

void TestFtpReplyReader::extendedPassive()
{
    QFETCH(QString, text);
    const FtpReplyReader::PassiveAddress a = FtpReplyReader::parseEpsv(text);
    QTEST(a.result, "result");
    if (a.result == FtpReplyReader::PassiveAddress::Valid)
        QTEST(int(a.port), "port");
}

void TestFtpReplyReader::fitsLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("fits");

    QTest::newRow("RETR 150") << "RETR f\r\n" << 150 << true;
    QTest::newRow("RETR 226") << "RETR f\r\n" << 226 << true;
    QTest::newRow("RETR 250") << "RETR f\r\n" << 250 << true;
    QTest::newRow("RETR 350") << "RETR f\r\n" << 350 << false;
    QTest::newRow("RETR 200") << "RETR f\r\n" << 200 << false;
    // Error codes fit a transfer as well, or a failed command would never get its answer.
    QTest::newRow("RETR 426") << "RETR f\r\n" << 426 << true;
    QTest::newRow("STOR 213") << "STOR f\r\n" << 213 << false;
    QTest::newRow("LIST 226") << "LIST\r\n" << 226 << true;
    QTest::newRow("LIST 331") << "LIST applog\r\n" << 331 << false;
    QTest::newRow("PASV 227") << "PASV\r\n" << 227 << true;
    // A success code other than 227 does not fit, since the client needs the address that 227
    // carries.
    QTest::newRow("PASV 200") << "PASV\r\n" << 200 << false;
    QTest::newRow("EPSV 229") << "EPSV\r\n" << 229 << true;
    QTest::newRow("EPSV 227") << "EPSV\r\n" << 227 << false;
    QTest::newRow("SIZE 213") << "SIZE f\r\n" << 213 << true;
    QTest::newRow("SIZE 200") << "SIZE f\r\n" << 200 << false;
    QTest::newRow("SIZE 550") << "SIZE f\r\n" << 550 << true;
    QTest::newRow("USER 331") << "USER u\r\n" << 331 << true;
    QTest::newRow("USER 230") << "USER u\r\n" << 230 << true;
    QTest::newRow("PASS 230") << "PASS p\r\n" << 230 << true;
    QTest::newRow("CWD 250") << "CWD applog\r\n" << 250 << true;
    QTest::newRow("CWD 350") << "CWD applog\r\n" << 350 << false;
    // A preliminary 1xx code passes even for a command without a data connection.
    QTest::newRow("CWD 150") << "CWD applog\r\n" << 150 << true;
    QTest::newRow("TYPE 200") << "TYPE I\r\n" << 200 << true;
    QTest::newRow("ALLO 202") << "ALLO 5\r\n" << 202 << true;
    // 350 is right for RNFR, which waits for a second command, but wrong for RETR and CWD above.
    QTest::newRow("RNFR 350") << "RNFR a\r\n" << 350 << true;
    QTest::newRow("QUIT 221") << "QUIT\r\n" << 221 << true;
    QTest::newRow("lower-case verb") << "retr f\r\n" << 350 << false;
    QTest::newRow("code out of range") << "CWD x\r\n" << 650 << false;
}

// The line is passed as it would be sent, with arguments and CR LF, so the verb has to be picked
// out of it.
void TestFtpReplyReader::fitsLine()
{
    QFETCH(QString, line);
    QFETCH(int, code);
    QTEST(FtpReplyReader::fitsLine(line, code), "fits");
}

KDC_GUILESS_TEST_MAIN(TestFtpReplyReader)
#include "tst_ftp_replyreader.moc"
