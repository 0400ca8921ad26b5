#include "shell/LineTraceReader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

int LineTraceReader::progress() const
{
    const qint64 total = m_total.load();
    if (total <= 0)
        return 0;
    return int(std::min<qint64>(1000, m_done.load() * 1000 / total));
}

LineTraceReader::Result LineTraceReader::read()
{
    Result result;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("%1 cannot be read: %2").arg(m_path, file.errorString());
        return result;
    }
    m_total = file.size();
    // One buffer for every line, the size of the longest record and one byte more (which shows a
    // longer line): readLine(maxSize) would allocate the whole bound anew for each line.
    QByteArray buffer(kMaxRecordBytes + 2, Qt::Uninitialized);
    qint64 lineNumber = 0;
    bool readFailed = false;
    while (!file.atEnd()) {
        if (m_cancel.load()) {
            result.cancelled = true;
            return result;
        }
        const qint64 length = file.readLine(buffer.data(), buffer.size());
        if (length < 0) {
            readFailed = true;
            break;
        }
        const QByteArray line = QByteArray::fromRawData(buffer.constData(), length);
        ++lineNumber;
        m_done = file.pos();
        // A line cut at the limit has no end of line before the end of the file.
        const bool whole = line.endsWith('\n') || file.atEnd();
        if (whole && line.trimmed().isEmpty())
            continue;
        QJsonParseError parseError{};
        const QJsonDocument doc = whole ? QJsonDocument::fromJson(line, &parseError) : QJsonDocument();
        LineItem item;
        if (!doc.isObject() || !LineItem::fromJson(doc.object(), item)) {
            result.error = QStringLiteral("%1 is not a line trace. Line %2 is not a record of a line trace.")
                               .arg(m_path)
                               .arg(lineNumber);
            result.items.clear();
            return result;
        }
        result.items.push_back(std::move(item));
        if (result.items.size() > m_keep) {
            result.items.pop_front();
            ++result.leftOut;
        }
    }
    if (readFailed || file.error() != QFileDevice::NoError) {
        result.error = QStringLiteral("%1 cannot be read: %2").arg(m_path, file.errorString());
        result.items.clear();
    }
    m_done = m_total.load();
    return result;
}
