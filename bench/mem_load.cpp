// Loads a table file and tells how much memory the loaded table holds and the
// load's peak, beside the file's size: mem_load FILE
#include "dataset.h"

#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when unknown.
long long statusKiB(const char *key)
{
    // Works only where /proc/self/status exists (Linux); elsewhere the open fails and -1 comes
    // back.
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    // A line looks like "VmRSS:    51200 kB". The text after the prefix is trimmed and its first
    // space-separated token is taken, which gives 51200. The colon in the prefix stops a key from
    // matching a longer key that starts with the same letters.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

long long maxRssKiB()
{
    rusage usage{};
    // On Linux, ru_maxrss is the process's peak resident size in KiB.
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "uso: mem_load ARQUIVO.qmb\n");
        return 1;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    DataSet table;
    // Readings are taken after the empty DataSet is constructed, so only the load itself is
    // counted.
    const long long rssBefore = statusKiB("VmRSS");
    const long long hwmBefore = statusKiB("VmHWM");
    const long long maxBefore = maxRssKiB();
    try {
        table.loadFromFile(path);
    } catch (const DataSetError &error) {
        std::fprintf(stderr, "mem_load: %s\n", error.message().toUtf8().constData());
        return 1;
    }
    const long long rssAfter = statusKiB("VmRSS");
    const long long hwmAfter = statusKiB("VmHWM");
    const long long maxAfter = maxRssKiB();

    const double fileKiB = double(QFileInfo(path).size()) / 1024.0;
    const long long held = rssAfter - rssBefore;
    // peak is measured against the resident size before the load. If the process had already
    // peaked higher before loading, that earlier peak is what shows here.
    const long long peak = hwmAfter - rssBefore;
    std::printf("file_kib=%.0f rows=%d columns=%d\n", fileKiB, table.totalRowCount(),
                table.fieldCount());
    std::printf("held_kib=%lld (%.1fx file) peak_kib=%lld (%.1fx file)\n", held,
                double(held) / fileKiB, peak, double(peak) / fileKiB);
    std::printf("vmrss_kib=%lld->%lld vmhwm_kib=%lld->%lld ru_maxrss_kib=%lld->%lld\n",
                rssBefore, rssAfter, hwmBefore, hwmAfter, maxBefore, maxAfter);
    return 0;
}
