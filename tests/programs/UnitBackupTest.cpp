// The backup file: what it holds, and every kind of damage refused with a message.
#include "programs/UnitBackup.h"
#include "programs/PresetFile.h"
#include "support/UnitContent.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <zip.h>

namespace {

UnitBackup sample()
{
    UnitBackup b;
    b.model = DeviceModel::fromCode(11);
    b.address = 7;
    b.date = QDateTime(QDate(2026, 12, 12), QTime(10, 0), Qt::UTC);
    b.toolVersion = QStringLiteral("tolvan16ctl 1.0");
    b.runningRead = true;
    b.running = UnitContent::varied(b.model, 1);
    // Every slot is marked empty first, so only the slots set below differ from that: slots 3, 7
    // and 16 are in use and slot 9 is not read.
    for (int s = 1; s <= 16; ++s)
        b.programSlots[std::size_t(s)].state = UnitBackup::SlotState::Empty;
    for (int s : {3, 7, 16}) {
        UnitBackup::Slot& slot = b.programSlots[std::size_t(s)];
        slot.state = UnitBackup::SlotState::InUse;
        slot.image = UnitContent::program(b.model, s, QStringLiteral("Prog %1").arg(s));
        // The name is taken from the image's own bytes so that manifest and image agree; the
        // decoder refuses an archive where they differ, as the damage case for slot 7's name
        // shows.
        slot.name = ProgramName::fromImageBytes(slot.image.data());
    }
    // Slot 9 was set to empty above and is changed here, so the sample carries one slot of each of
    // the three states the manifest writes.
    b.programSlots[9].state = UnitBackup::SlotState::NotRead;
    return b;
}

// The archive's bytes after `change` has worked on it with libzip.
QByteArray rewritten(const QByteArray& archive, const std::function<void(zip_t*)>& change)
{
    // The archive is copied into a writable in-memory source, opened, changed by `change`, and
    // then read back whole from the same source after the changes are committed.
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_source_begin_write(src);
    zip_source_write(src, archive.constData(), zip_uint64_t(archive.size()));
    zip_source_commit_write(src);
    // zip_open_from_source takes the source over, and zip_close would free it. zip_source_keep
    // adds a reference so that the source outlives zip_close and its rewritten bytes can still be
    // read below.
    zip_t* za = zip_open_from_source(src, 0, &ze);
    EXPECT_NE(za, nullptr);
    zip_source_keep(src);
    change(za);
    // zip_close writes every change made by `change` into the source. Buffers passed to
    // zip_source_buffer without freeing must stay alive until here.
    EXPECT_EQ(zip_close(za), 0);
    QByteArray out;
    zip_source_open(src);
    zip_source_seek(src, 0, SEEK_END);
    // The size of the rewritten archive is found by seeking to the end of the source, and the read
    // then starts from the beginning.
    out.resize(qsizetype(zip_source_tell(src)));
    zip_source_seek(src, 0, SEEK_SET);
    zip_source_read(src, out.data(), zip_uint64_t(out.size()));
    zip_source_close(src);
    // This drops the reference added by zip_source_keep, which frees the source.
    zip_source_free(src);
    return out;
}

// This reads one member's bytes through a read-only buffer source that points at `archive` without
// copying it, so `archive` must stay alive until zip_discard.
QByteArray member(const QByteArray& archive, const char* name)
{
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &ze);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &ze);
    zip_stat_t st;
    zip_stat(za, name, 0, &st);
    QByteArray out(qsizetype(st.size), '\0');
    zip_file_t* f = zip_fopen(za, name, 0);
    zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    // zip_discard closes the read-only archive without writing anything back.
    zip_discard(za);
    return out;
}

// This reads manifest.json, lets `edit` change it as JSON and replaces the member with the result.
// The replacement buffer is not copied, so its bytes live in `keep` until the archive is closed.
void replaceManifest(zip_t* za, const std::function<void(QJsonObject&)>& edit, QByteArray& keep)
{
    zip_stat_t st;
    zip_stat(za, "manifest.json", 0, &st);
    QByteArray bytes(qsizetype(st.size), '\0');
    zip_file_t* f = zip_fopen(za, "manifest.json", 0);
    zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    QJsonObject m = QJsonDocument::fromJson(bytes).object();
    edit(m);
    keep = QJsonDocument(m).toJson();
    zip_file_replace(za, zip_name_locate(za, "manifest.json", 0),
                     zip_source_buffer(za, keep.constData(), zip_uint64_t(keep.size()), 0), 0);
}

TEST(UnitBackupFile, KeepsEverythingItWasGiven)
{
    const UnitBackup b = sample();
    UnitBackup back;
    QString error;
    // The round trip goes through encode and then decode with no file on disk.
    ASSERT_TRUE(BackupArchive::decode(BackupArchive::encode(b), back, &error)) << error.toStdString();
    EXPECT_EQ(back.model.code, 11);
    EXPECT_EQ(back.address, 7);
    EXPECT_EQ(back.date, b.date);
    EXPECT_EQ(back.toolVersion, b.toolVersion);
    EXPECT_TRUE(back.runningRead);
    EXPECT_EQ(back.running, b.running);
    EXPECT_EQ(back.slotsInUse(), (QList<int>{3, 7, 16}));
    EXPECT_EQ(back.slotsNotRead(), QList<int>{9});
    for (int s : {3, 7, 16}) {
        EXPECT_EQ(back.programSlots[std::size_t(s)].image, b.programSlots[std::size_t(s)].image) << s;
        // Names come back padded to 12 characters with spaces, so "Prog 7" reads as "Prog 7"
        // followed by six spaces.
        EXPECT_EQ(back.programSlots[std::size_t(s)].name, QStringLiteral("Prog %1").arg(s).leftJustified(12)) << s;
    }
    EXPECT_EQ(back.programSlots[1].state, UnitBackup::SlotState::Empty);
}

TEST(UnitBackupFile, ItsMembersAreOrdinaryPresetFilesAndAReadableManifest)
{
    const UnitBackup b = sample();
    const QByteArray archive = BackupArchive::encode(b);
    // Program members are named with two digits, so slot 7 is "programs/07.T16". Each one must
    // read as an ordinary preset file.
    QByteArray program7 = member(archive, "programs/07.T16");
    QBuffer buffer(&program7);
    buffer.open(QIODevice::ReadOnly);
    MatrixImage image{};
    ASSERT_TRUE(PresetFile::read(&buffer, image).ok());
    EXPECT_EQ(image, b.programSlots[7].image);
    // The running settings are stored as exactly one image's bytes.
    EXPECT_EQ(member(archive, "running.T16").size(), kMatrixImageSize);

    const QJsonObject m = QJsonDocument::fromJson(member(archive, "manifest.json")).object();
    EXPECT_EQ(m.value("formatVersion").toInt(), 1);
    EXPECT_EQ(m.value("configuration").toObject().value("inputs").toInt(), 16);
    // The slots array starts at slot 1: index 6 is slot 7 (in use), index 8 is slot 9 (not read)
    // and index 0 is slot 1 (empty).
    EXPECT_EQ(m.value("slots").toArray().at(6).toObject().value("state").toString(), "in use");
    EXPECT_EQ(m.value("slots").toArray().at(8).toObject().value("state").toString(), "not read");
    EXPECT_EQ(m.value("slots").toArray().at(0).toObject().value("state").toString(), "empty");
}

// Each case turns a good archive into a damaged one and names a part of the message the refusal
// must contain.
struct Damage {
    const char* name;
    std::function<QByteArray(const QByteArray&)> damage;
    const char* message; // part of the refusal
};

// GoogleTest calls this to print a parameter, so a failing case shows its name instead of raw
// bytes.
void PrintTo(const Damage& d, std::ostream* os)
{
    *os << d.name;
}

class DamagedBackup : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedBackup, IsRefusedWithAMessageNamingWhatIsWrong)
{
    const QByteArray good = BackupArchive::encode(sample());
    const QByteArray bad = GetParam().damage(good);
    UnitBackup out;
    // The address is set to a value the sample never has, so the last check can tell whether
    // decode wrote anything into `out` before refusing.
    out.address = 99;
    QString error;
    EXPECT_FALSE(BackupArchive::decode(bad, out, &error));
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().message))) << error.toStdString();
    EXPECT_EQ(out.address, 99) << "nothing taken from a damaged backup";
}

// This is shared by every case that replaces the manifest. Each such case overwrites it before its
// own archive is closed.
QByteArray keptManifest; // the replacement manifest's bytes, alive until the archive is closed

// The last argument makes each case's name part of the test's name, so each name must be a valid
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedBackup,
    ::testing::Values(
        Damage{"OneByteChangedInAProgram",
               [](const QByteArray& a) {
                   // The first bytes of program 7's data as stored in the archive.
                   QByteArray b = a;
                   // indexOf takes the first place where the name appears, and 15 is the length of
                   // "programs/07.T16", so the flipped byte lies 40 bytes past the end of the
                   // name.
                   const int at = int(b.indexOf("programs/07.T16")) + 15 + 40;
                   b[at] = char(b[at] ^ 0x5A);
                   return b;
               },
               "programs/07.T16"},
        Damage{"AProgramFileMissing",
               [](const QByteArray& a) {
                   return rewritten(a, [](zip_t* z) { zip_delete(z, zip_name_locate(z, "programs/16.T16", 0)); });
               },
               "programs/16.T16 is missing"},
        Damage{"AProgramOfTheWrongSize",
               [](const QByteArray& a) {
                   return rewritten(a, [](zip_t* z) {
                       // The buffer is static because zip_source_buffer does not copy it and it is
                       // only read when zip_close runs inside `rewritten`.
                       static const char shorter[1599] = {};
                       zip_file_replace(z, zip_name_locate(z, "programs/03.T16", 0),
                                        zip_source_buffer(z, shorter, sizeof shorter, 0), 0);
                   });
               },
               "programs/03.T16 is 1599 bytes"},
        Damage{"AManifestFromTheFuture",
               [](const QByteArray& a) {
                   return rewritten(a, [](zip_t* z) {
                       replaceManifest(
                           z, [](QJsonObject& m) { m["formatVersion"] = 2; }, keptManifest);
                   });
               },
               "newer version"},
        Damage{"AChecksumThatDoesNotMatch",
               [](const QByteArray& a) {
                   return rewritten(a, [](zip_t* z) {
                       replaceManifest(
                           z,
                           [](QJsonObject& m) {
                               QJsonObject running = m["running"].toObject();
                               // This replaces the recorded checksum with another 64-character
                               // string, the length of a SHA-256 digest in hex, so only the
                               // comparison with running.T16's real bytes can fail.
                               running["sha256"] = QString(64, QLatin1Char('0'));
                               m["running"] = running;
                           },
                           keptManifest);
                   });
               },
               "running.T16 does not match its checksum"},
        Damage{"AConfigurationCodeOutOfRange",
               [](const QByteArray& a) {
                   return rewritten(a, [](zip_t* z) {
                       replaceManifest(
                           z,
                           [](QJsonObject& m) {
                               // The whole configuration object is replaced by one holding only
                               // the code, and the refusal must name the code 23.
                               m["configuration"] = QJsonObject{{"code", 23}};
                           },
                           keptManifest);
                   });
               },
               "configuration code 23"},
        Damage{"NoManifest",
               [](const QByteArray& a) {
                   return rewritten(a, [](zip_t* z) { zip_delete(z, zip_name_locate(z, "manifest.json", 0)); });
               },
               "manifest.json is missing"},
        Damage{"NotAZipArchive", [](const QByteArray&) { return QByteArray(1600, 'x'); }, "not a zip archive"},
        Damage{"AnEmptyFile", [](const QByteArray&) { return QByteArray(); }, "Not a backup (not a zip archive)"},
        // Parts that disagree with each other: each would make a restore write something other
        // than what its dry run or its checks promised.
        Damage{"ANameInTheManifestThatIsNotTheNameInTheImage",
               [](const QByteArray&) {
                   // This case and the three after it build a fresh archive from a changed sample.
                   // The encoder writes the disagreement as given, so only decode can catch it.
                   UnitBackup b = sample();
                   b.programSlots[7].name = QStringLiteral("Hall B");
                   return BackupArchive::encode(b);
               },
               "slot 7 is named \"Hall B\" in manifest.json but \"Prog 7\" in programs/07.T16"},
        Damage{"AnInUseProgramMarkedEmptyInside",
               [](const QByteArray&) {
                   UnitBackup b = sample();
                   // Changing this byte in slot 3's image is expected to make the image read as an
                   // empty slot while the manifest still says in use.
                   b.programSlots[3].image[12] = 0;
                   return BackupArchive::encode(b);
               },
               "slot 3 is in use, but programs/03.T16 is marked as an empty slot"},
        Damage{"AnImageOfAnotherConfiguration",
               [](const QByteArray&) {
                   UnitBackup b = sample();
                   // The refusal names both codes: 3 from this byte and 11 from the manifest.
                   b.programSlots[16].image[17] = 3;
                   return BackupArchive::encode(b);
               },
               "programs/16.T16 holds configuration code 3, the manifest 11"},
        Damage{"RunningSettingsOfAnotherConfiguration",
               [](const QByteArray&) {
                   UnitBackup b = sample();
                   b.running[17] = 7;
                   return BackupArchive::encode(b);
               },
               "running.T16 holds configuration code 7"},
        Damage{"ASlotListedTwiceAndAnotherMissing",
               [](const QByteArray& a) {
                   return rewritten(a, [](zip_t* z) {
                       replaceManifest(
                           z,
                           [](QJsonObject& m) {
                               QJsonArray entries = m["slots"].toArray();
                               // Index 2 holds slot 3. Copying it over index 4, which is slot 5,
                               // leaves 16 entries with slot 3 twice and slot 5 absent.
                               QJsonObject twice = entries.at(2).toObject(); // slot 3
                               entries[4] = twice;                           // in place of slot 5
                               m["slots"] = entries;
                           },
                           keptManifest);
                   });
               },
               "manifest.json lists slot 3 twice"},
        Damage{"ASlotWhoseFileIsTheRunningSettings",
               [](const QByteArray& a) {
                   return rewritten(a, [](zip_t* z) {
                       replaceManifest(
                           z,
                           [](QJsonObject& m) {
                               QJsonArray entries = m["slots"].toArray();
                               QJsonObject seven = entries.at(6).toObject();
                               const QJsonObject running = m["running"].toObject();
                               seven["file"] = "running.T16";
                               // The running settings' checksum is copied along with the file
                               // name, so the checksum check passes and only the wrong file name
                               // remains to be refused.
                               seven["sha256"] = running["sha256"];
                               entries[6] = seven;
                               m["slots"] = entries;
                           },
                           keptManifest);
                   });
               },
               "slot 7 names running.T16, not programs/07.T16"},
        Damage{"FifteenSlots",
               [](const QByteArray& a) {
                   return rewritten(a, [](zip_t* z) {
                       replaceManifest(
                           z,
                           [](QJsonObject& m) {
                               QJsonArray entries = m["slots"].toArray();
                               // This drops the entry for slot 16, leaving 15.
                               entries.removeLast();
                               m["slots"] = entries;
                           },
                           keptManifest);
                   });
               },
               "manifest.json lists 15 program slots, not 16"},
        Damage{"CutShort", [](const QByteArray& a) { return a.left(a.size() / 2); }, "not a zip archive"}),
    [](const ::testing::TestParamInfo<Damage>& p) { return std::string(p.param.name); });

TEST(UnitBackupFile, WritingReplacesTheFileWholeAndReadingNamesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("unit.t16b");
    QString error;
    // A read of the written file must give back the same slots in use as the sample.
    ASSERT_TRUE(BackupArchive::write(path, sample(), &error)) << error.toStdString();
    UnitBackup back;
    ASSERT_TRUE(BackupArchive::read(path, back, &error)) << error.toStdString();
    EXPECT_EQ(back.slotsInUse(), (QList<int>{3, 7, 16}));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The written archive is cut to its first 100 bytes, so reading must fail with an error that
    // starts with the file's path.
    f.resize(100);
    f.close();
    EXPECT_FALSE(BackupArchive::read(path, back, &error));
    EXPECT_TRUE(error.startsWith(path)) << error.toStdString();
    // A directory path must be refused as well.
    EXPECT_FALSE(BackupArchive::read(dir.path(), back, &error));
}

TEST(UnitBackupFile, AProgramInsideABackupIsNamedByPathAndNumber)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("unit.t16b");
    QString error;
    ASSERT_TRUE(BackupArchive::write(path, sample(), &error));
    QString file;
    int program = 0;
    // A program inside a backup is written as the file path, a colon and the slot number.
    // Splitting gives back both parts.
    EXPECT_TRUE(BackupArchive::splitProgramPath(path + ":7", file, program));
    EXPECT_EQ(file, path);
    EXPECT_EQ(program, 7);
    // Only slots 1 to 16 are accepted, so slot 17 is refused, and a path with no number is refused
    // too.
    EXPECT_FALSE(BackupArchive::splitProgramPath(path + ":17", file, program));
    EXPECT_FALSE(BackupArchive::splitProgramPath(path, file, program));
    // A well-formed path with a valid number is still refused when the named backup does not
    // exist.
    EXPECT_FALSE(BackupArchive::splitProgramPath(dir.filePath("none.t16b:3"), file, program));
}

} // namespace
