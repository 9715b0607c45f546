#include "logs/ftpactivity.h"

#include "equipment/paneltimings.h"
#include "logs/ftpfilenames.h"

namespace {

QString todayLog(const QDate &today)
{
    return FtpFileNames::dayLogName(today);
}

QString yearTotals(const QDate &today)
{
    return FtpFileNames::totalsName(today.year());
}

QString snapshot(const QDate &)
{
    return FtpFileNames::snapshotName();
}

using Work = FtpActivity::Work;
using Then = FtpActivity::Then;
namespace Kind = FtpActivityKind;
constexpr int Silence = PanelTimings::FtpInactivityMs;

// The routine chain, started by the panel's slow tick, is today's log, then
// the yearly totals, then the snapshot; a log synchronisation that saved
// every file goes on with the totals. An upload may be silent while the
// equipment stores what it got, hence its own, longer time.
const FtpActivity Rows[] = {
    {Kind::Update, Work::Upload, nullptr, nullptr, Kind::None, Then::Nothing, false,
     PanelTimings::FtpUploadInactivityMs, nullptr, nullptr, nullptr, false},
    {Kind::LogSync, Work::List, "applog", nullptr, Kind::Totals, Then::Nothing, false, Silence, "+", "Syncing... ",
     "End sync.", false},
    {Kind::Totals, Work::Fetch, "applog", yearTotals, Kind::Snapshot, Then::MonthlyEnergy, false, Silence, nullptr,
     nullptr, nullptr, false},
    {Kind::TodayLog, Work::Fetch, "applog", todayLog, Kind::Totals, Then::LocalMeasure, true, Silence, nullptr,
     nullptr, nullptr, false},
    {Kind::HisRam, Work::List, "hisram", nullptr, Kind::None, Then::Nothing, false, Silence, "*",
     "Downloading... ", "End HisRam sync.", true},
    {Kind::Snapshot, Work::Fetch, nullptr, snapshot, Kind::None, Then::ShowSnapshot, true, Silence, nullptr,
     nullptr, nullptr, false},
};

} // namespace

const FtpActivity *FtpActivity::of(int kind)
{
    for (const FtpActivity &row : Rows) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}
