/*
 * Turns a UnitBackup into a zip archive in memory and back, using libzip. encode writes
 * manifest.json, which holds configuration, address, date, tool and all 16 slots. It adds
 * running.T16 and programs/NN.T16 for each image that was read, each listed with its size and
 * SHA-256. decode checks the archive against that manifest step by step before filling the
 * caller's backup. read and write add the file handling, with write going through SaveFileSafely,
 * while savePath and splitProgramPath work on the path names callers pass in.
 */
#include "programs/UnitBackup.h"

#include "model/MatrixImageCodec.h"
#include "programs/PresetFile.h"
#include "programs/ProgramName.h"
#include "programs/SafeSave.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <zip.h>

#include <memory>

namespace {

const QString kFormatName = QStringLiteral("tolvan16-unit-backup");
const QString kManifest = QStringLiteral("manifest.json");
const QString kRunning = QStringLiteral("running.T16");
// The limit is 1 << 20 = 1048576 bytes for manifest.json.
constexpr qint64 kManifestLimit = 1 << 20;

QString programFile(int slot)
{
    // Example: slot 3 gives programs/03.T16, and slot 16 gives programs/16.T16.
    return QStringLiteral("programs/%1.T16").arg(slot, 2, 10, QLatin1Char('0'));
}

QByteArray imageBytes(const MatrixImage& image)
{
    return QByteArray(reinterpret_cast<const char*>(image.data()), kMatrixImageSize);
}

QString sha256(const QByteArray& bytes)
{
    // toHex yields lowercase hex, and readImage compares the manifest's text against it exactly.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QJsonObject fileEntry(const QString& name, const QByteArray& bytes)
{
    return QJsonObject{{QStringLiteral("file"), name},
                       {QStringLiteral("size"), bytes.size()},
                       {QStringLiteral("sha256"), sha256(bytes)}};
}

UnitBackup::SlotState stateFromText(const QString& text, bool* ok)
{
    *ok = true;
    // Only the exact texts stateText produces are accepted; anything else sets ok false and
    // returns NotRead.
    for (auto s : {UnitBackup::SlotState::InUse, UnitBackup::SlotState::Empty, UnitBackup::SlotState::NotRead})
        if (UnitBackup::stateText(s) == text)
            return s;
    *ok = false;
    return UnitBackup::SlotState::NotRead;
}

struct ZipDeleter {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDeleter>;

// One member of an open archive, read whole and checked against its CRC; at most `limit` bytes.
bool readMember(zip_t* za, const QString& name, qint64 limit, QByteArray& out, QString* error)
{
    const QByteArray utf8 = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(za, utf8.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        *error = QStringLiteral("%1 is missing").arg(name);
        return false;
    }
    if (qint64(st.size) > limit) {
        *error = QStringLiteral("%1 is %2 bytes, more than a backup holds").arg(name).arg(qint64(st.size));
        return false;
    }
    zip_file_t* f = zip_fopen(za, utf8.constData(), 0);
    if (!f) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(name, QString::fromUtf8(zip_strerror(za)));
        return false;
    }
    out.resize(qsizetype(st.size));
    // An empty member skips zip_fread and reads as 0 bytes, which matches its size.
    const zip_int64_t n = st.size > 0 ? zip_fread(f, out.data(), st.size) : 0;
    const bool readFailed = n != zip_int64_t(st.size);
    // The message is taken before zip_fclose, which releases f.
    const QString why = QString::fromUtf8(zip_file_strerror(f));
    // Closing reports a CRC that does not match what was read.
    const bool closeFailed = zip_fclose(f) != 0;
    if (readFailed || closeFailed) {
        *error = QStringLiteral("%1 is damaged (%2)").arg(name, why.isEmpty() ? QStringLiteral("CRC error") : why);
        return false;
    }
    return true;
}

// A member holding one preset image, checked against the manifest's size and checksum.
bool readImage(zip_t* za, const QJsonObject& entry, MatrixImage& image, QString* error)
{
    const QString name = entry.value(QStringLiteral("file")).toString();
    if (name.isEmpty()) {
        *error = QStringLiteral("the manifest names no file for an image");
        return false;
    }
    QByteArray bytes;
    if (!readMember(za, name, kMatrixImageSize, bytes, error))
        return false;
    // A missing size in the manifest reads as -1 and fails. The image is copied only after size
    // and checksum pass, so on failure `image` is left as it was.
    if (bytes.size() != entry.value(QStringLiteral("size")).toInt(-1) || bytes.size() != kMatrixImageSize) {
        *error =
            QStringLiteral("%1 is %2 bytes, not the %3 of a preset").arg(name).arg(bytes.size()).arg(kMatrixImageSize);
        return false;
    }
    if (sha256(bytes) != entry.value(QStringLiteral("sha256")).toString()) {
        *error = QStringLiteral("%1 does not match its checksum").arg(name);
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(image.data()));
    return true;
}

} // namespace

QList<int> UnitBackup::slotsWith(SlotState state) const
{
    QList<int> out;
    // Slots are numbered 1..kSlots, so element 0 of programSlots is not looked at.
    for (int s = 1; s <= kSlots; ++s)
        if (programSlots[std::size_t(s)].state == state)
            out << s;
    return out;
}

QList<UnitBackup::Choice> UnitBackup::choices() const
{
    QList<Choice> list;
    // The running settings come first as number 0, then in-use slots in ascending order. The
    // pointers refer into this backup and stay valid only as long as it does.
    if (runningRead)
        list.append({0, QStringLiteral("Running settings"), &running});
    for (int p : slotsInUse()) {
        const Slot& slot = programSlots[std::size_t(p)];
        list.append({p, QStringLiteral("Program %1 \u00B7 %2").arg(p).arg(slot.name.trimmed()), &slot.image});
    }
    return list;
}

QString UnitBackup::stateText(SlotState state)
{
    switch (state) {
    case SlotState::InUse: return QStringLiteral("in use");
    case SlotState::Empty: return QStringLiteral("empty");
    case SlotState::NotRead: break;
    }
    // NotRead reaches this return by leaving the switch, as would any value outside the three
    // cases.
    return QStringLiteral("not read");
}

QByteArray BackupArchive::encode(const UnitBackup& backup)
{
    // Every member's bytes, kept alive until the archive is closed.
    std::vector<std::pair<QString, QByteArray>> members;
    QJsonObject manifest{
        {QStringLiteral("format"), kFormatName},
        {QStringLiteral("formatVersion"), kFormatVersion},
        {QStringLiteral("configuration"), QJsonObject{{QStringLiteral("code"), int(backup.model.code)},
                                                      {QStringLiteral("inputs"), int(backup.model.inputs)},
                                                      {QStringLiteral("outputs"), int(backup.model.outputs)}}},
        {QStringLiteral("address"), backup.address},
        {QStringLiteral("date"), backup.date.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("tool"), backup.toolVersion},
    };
    if (backup.runningRead) {
        const QByteArray bytes = imageBytes(backup.running);
        QJsonObject running = fileEntry(kRunning, bytes);
        running.insert(QStringLiteral("state"), QStringLiteral("read"));
        manifest.insert(QStringLiteral("running"), running);
        members.emplace_back(kRunning, bytes);
    } else {
        // Running settings that were not read leave only their state in the manifest and add no
        // member.
        manifest.insert(QStringLiteral("running"), QJsonObject{{QStringLiteral("state"), QStringLiteral("not read")}});
    }
    QJsonArray slotList;
    for (int s = 1; s <= UnitBackup::kSlots; ++s) {
        const UnitBackup::Slot& slot = backup.programSlots[std::size_t(s)];
        // Every slot 1..16 is listed; file, size, checksum and name are added only for a slot in
        // use.
        QJsonObject entry{{QStringLiteral("slot"), s}, {QStringLiteral("state"), UnitBackup::stateText(slot.state)}};
        if (slot.state == UnitBackup::SlotState::InUse) {
            const QByteArray bytes = imageBytes(slot.image);
            const QJsonObject file = fileEntry(programFile(s), bytes);
            for (auto it = file.begin(); it != file.end(); ++it)
                entry.insert(it.key(), it.value());
            entry.insert(QStringLiteral("name"), slot.name);
            members.emplace_back(programFile(s), bytes);
        }
        slotList.append(entry);
    }
    manifest.insert(QStringLiteral("slots"), slotList);
    // The manifest is added after the data members, so its checksums describe the exact bytes
    // stored.
    members.emplace_back(kManifest, QJsonDocument(manifest).toJson(QJsonDocument::Indented));

    zip_error_t ze;
    zip_error_init(&ze);
    // An empty writable buffer receives the archive. zip_source_keep below lets it outlive
    // zip_close, so the finished bytes can be read back.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!buffer)
        return {};
    zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &ze);
    // Opening failed, so the buffer is still owned here and must be freed.
    if (!za) {
        zip_source_free(buffer);
        return {};
    }
    zip_source_keep(buffer);
    for (const auto& [name, bytes] : members) {
        zip_source_t* s = zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!s || zip_file_add(za, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(s);
            zip_discard(za);
            zip_source_free(buffer);
            return {};
        }
    }
    QByteArray out;
    // The closed archive is reread from the buffer; its size is found by seeking to the end. Any
    // failure leaves `out` empty, which write reports as a failed backup.
    if (zip_close(za) == 0 && zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (size > 0) {
            out.resize(qsizetype(size));
            if (zip_source_read(buffer, out.data(), zip_uint64_t(size)) != size)
                out.clear();
        }
        zip_source_close(buffer);
    } else {
        zip_discard(za);
    }
    zip_source_free(buffer);
    return out;
}

bool BackupArchive::write(const QString& path, const UnitBackup& backup, QString* error)
{
    const QByteArray bytes = encode(backup);
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("The backup could not be put together.");
        return false;
    }
    return SaveFileSafely(path, bytes, error);
}

QString BackupArchive::savePath(const QString& path, const UnitBackup& backup)
{
    // Example: an incomplete backup aimed at name + kExtension is saved as name.partial +
    // kExtension. A path without the extension keeps its whole name and gains .partial +
    // kExtension.
    if (backup.complete())
        return path;
    QString base = path;
    if (base.endsWith(QLatin1String(kExtension), Qt::CaseInsensitive))
        base.chop(int(qstrlen(kExtension)));
    return base + QStringLiteral(".partial") + QLatin1String(kExtension);
}

bool BackupArchive::decode(const QByteArray& bytes, UnitBackup& backup, QString* error)
{
    QString why;
    auto fail = [&](const QString& what) {
        if (error)
            *error = QStringLiteral("Not a usable backup: %1.").arg(what);
        return false;
    };
    // An empty file is an empty zip archive to libzip; neither is a backup.
    if (!bytes.startsWith("PK\x03\x04")) {
        if (error)
            *error = QStringLiteral("Not a backup (not a zip archive).");
        return false;
    }
    zip_error_t ze;
    zip_error_init(&ze);
    // The source refers to `bytes` without copying, which stays alive for the whole function.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &ze);
    if (!source)
        return fail(QStringLiteral("it cannot be read"));
    // ZipHandle discards the archive on every return. If opening fails, the source still belongs
    // here and is freed.
    ZipHandle za(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &ze));
    if (!za) {
        zip_source_free(source);
        return fail(QStringLiteral("it is not a zip archive (%1)").arg(QString::fromUtf8(zip_error_strerror(&ze))));
    }

    QByteArray manifestBytes;
    if (!readMember(za.get(), kManifest, kManifestLimit, manifestBytes, &why))
        return fail(why);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(manifestBytes, &parseError);
    if (!doc.isObject())
        return fail(QStringLiteral("manifest.json is not valid JSON (%1)").arg(parseError.errorString()));
    const QJsonObject m = doc.object();
    if (m.value(QStringLiteral("format")).toString() != kFormatName)
        return fail(QStringLiteral("manifest.json does not describe a unit backup"));
    // Only versions 1..kFormatVersion are read; a missing version reads as 0.
    const int version = m.value(QStringLiteral("formatVersion")).toInt(0);
    if (version < 1)
        return fail(QStringLiteral("manifest.json has no format version"));
    if (version > kFormatVersion)
        return fail(
            QStringLiteral("it was made by a newer version of the designer (format %1; this one reads up to %2)")
                .arg(version)
                .arg(kFormatVersion));

    UnitBackup b;
    // A missing code reads as -1 and fails the 3..11 check; a missing address reads as 0 and fails
    // 1..255.
    const int code = m.value(QStringLiteral("configuration")).toObject().value(QStringLiteral("code")).toInt(-1);
    if (code < 3 || code > 11)
        return fail(QStringLiteral("its configuration code %1 is not one of 3..11").arg(code));
    b.model = DeviceModel::fromCode(code);
    b.address = m.value(QStringLiteral("address")).toInt(0);
    if (b.address < 1 || b.address > 255)
        return fail(QStringLiteral("its unit address %1 is not one of 1..255").arg(b.address));
    // The date and tool are taken as they are; a date that does not parse gives an invalid
    // QDateTime and no error.
    b.date = QDateTime::fromString(m.value(QStringLiteral("date")).toString(), Qt::ISODate);
    b.toolVersion = m.value(QStringLiteral("tool")).toString();

    // Every image is of the manifest's configuration: what the unit stored says what it is.
    auto ofThisConfiguration = [&](const QString& file, const MatrixImage& image) {
        // Each image's own configuration byte must equal the manifest's code; on a mismatch the
        // message goes into `why` for fail.
        if (image[kImageModelOffset] == code)
            return true;
        why = QStringLiteral("%1 holds configuration code %2, the manifest %3")
                  .arg(file)
                  .arg(int(image[kImageModelOffset]))
                  .arg(code);
        return false;
    };

    const QJsonObject running = m.value(QStringLiteral("running")).toObject();
    // Any state text other than "read" counts as not read, and the running image is not loaded.
    b.runningRead = running.value(QStringLiteral("state")).toString() == QStringLiteral("read");
    if (b.runningRead) {
        if (running.value(QStringLiteral("file")).toString() != kRunning)
            return fail(QStringLiteral("the running settings are not in %1").arg(kRunning));
        if (!readImage(za.get(), running, b.running, &why) || !ofThisConfiguration(kRunning, b.running))
            return fail(why);
    }

    const QJsonArray slotList = m.value(QStringLiteral("slots")).toArray();
    // Exactly 16 entries, each in 1..16 and none twice, means every slot is listed once.
    if (slotList.size() != UnitBackup::kSlots)
        return fail(QStringLiteral("manifest.json lists %1 program slots, not 16").arg(slotList.size()));
    std::array<bool, UnitBackup::kSlots + 1> listed{};
    for (const QJsonValue& v : slotList) {
        const QJsonObject entry = v.toObject();
        const int s = entry.value(QStringLiteral("slot")).toInt(0);
        if (s < 1 || s > UnitBackup::kSlots)
            return fail(QStringLiteral("manifest.json lists a slot %1").arg(s));
        if (listed[std::size_t(s)])
            return fail(QStringLiteral("manifest.json lists slot %1 twice").arg(s));
        listed[std::size_t(s)] = true;
        bool ok = false;
        UnitBackup::Slot& slot = b.programSlots[std::size_t(s)];
        // Empty and NotRead slots keep a default image and name.
        slot.state = stateFromText(entry.value(QStringLiteral("state")).toString(), &ok);
        if (!ok)
            return fail(QStringLiteral("slot %1 has no valid state").arg(s));
        if (slot.state == UnitBackup::SlotState::InUse) {
            const QString file = programFile(s);
            if (entry.value(QStringLiteral("file")).toString() != file)
                return fail(QStringLiteral("slot %1 names %2, not %3")
                                .arg(s)
                                .arg(entry.value(QStringLiteral("file")).toString(), file));
            if (!readImage(za.get(), entry, slot.image, &why) || !ofThisConfiguration(file, slot.image))
                return fail(why);
            // The byte after the name is 0 for an empty slot, which contradicts the manifest's "in
            // use".
            if (slot.image[ProgramName::kLength] == 0)
                return fail(QStringLiteral("slot %1 is in use, but %2 is marked as an empty slot").arg(s).arg(file));
            slot.name = entry.value(QStringLiteral("name")).toString();
            const QString stored = ProgramName::fromImageBytes(slot.image.data());
            // The manifest name, padded with spaces to the stored length, must equal the name
            // inside the image; the stored form is the one kept.
            if (slot.name.leftJustified(ProgramName::kLength, QLatin1Char(' ')) != stored)
                return fail(QStringLiteral("slot %1 is named \"%2\" in manifest.json but \"%3\" in %4")
                                .arg(s)
                                .arg(slot.name.trimmed(), stored.trimmed(), file));
            slot.name = stored;
        }
    }
    // The caller's backup is replaced only here, so any failure above leaves it unchanged.
    backup = b;
    return true;
}

bool BackupArchive::read(const QString& path, UnitBackup& backup, QString* error)
{
    // This rejects missing paths and folders before opening.
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("%1 is not a file.").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1 cannot be opened: %2").arg(path, file.errorString());
        return false;
    }
    // A backup is a few tens of kilobytes; anything far larger is not one.
    constexpr qint64 kLimit = 16 << 20;
    if (file.size() > kLimit) {
        if (error)
            *error = QStringLiteral("%1 is too large to be a backup.").arg(path);
        return false;
    }
    const QByteArray bytes = file.readAll();
    QString why;
    if (!decode(bytes, backup, &why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}

bool BackupArchive::splitProgramPath(const QString& text, QString& path, int& program)
{
    // The greedy first group splits at the last colon, so a path with a colon of its own, as in a
    // drive letter, still works. Example: "hall.t16b:3" gives hall.t16b and program 3.
    static const QRegularExpression re(QStringLiteral("^(.+):(\\d{1,2})$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    const int n = m.captured(2).toInt();
    // Program 0 or 17, or a path that is not an existing file, returns false and leaves path and
    // program untouched.
    if (n < 1 || n > UnitBackup::kSlots || !QFileInfo(m.captured(1)).isFile())
        return false;
    path = m.captured(1);
    program = n;
    return true;
}
