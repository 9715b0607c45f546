#include <QApplication>

#include "resources.h"

int main(int argc, char *argv[])
{
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} %{type} %{file}:%{line} %{function}: %{message}"));
    QApplication app(argc, argv);
    kdcInitResources();
    return 0;
}
