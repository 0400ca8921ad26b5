/*
 * Carries out the File menu's New, Open, Save and Save As and the question asked before closing,
 * all over the Session's ParameterStore. New and Open refuse to run while a procedure runs. Each
 * replaces the settings, records a copy of params and model in m_fileState and tells the
 * PresetView, then runs the DownloadToProgram offer through Session::runProcedure when a unit is
 * connected. Open holds PendingFrames raised and the port closed while its dialog and read run,
 * and restores both on every return. Save builds the image and writes it; the close question
 * compares the current settings with the recorded copy.
 */
#include "programs/PresetOperations.h"

#include "programs/UnitBackup.h"

#include "link/Session.h"
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/ParameterList.h"
#include "programs/MemoryOperations.h"
#include "programs/OperatorPrompts.h"
#include "programs/PresetFile.h"
#include "programs/PresetView.h"

#include <QDir>
#include <QFileInfo>

namespace {
using Icon = OperatorPrompts::Icon;
using Buttons = OperatorPrompts::Buttons;
using Answer = OperatorPrompts::Answer;

// Added to PendingFrames when Open starts and subtracted again by restoreLine.
constexpr int kOpenPendingFrames = 10;
} // namespace

PresetOperations::PresetOperations(Session& session, MemoryOperations& memory, PresetView& view,
                                   OperatorPrompts& prompts)
    : m_session(session), m_memory(memory), m_view(view), m_prompts(prompts)
{
}

void PresetOperations::offerDownload()
{
    // New and Open stay disabled while the offer runs, also when it ends through an abort.
    m_view.setNewOpenEnabled(false);
    m_session.runProcedure([this] { m_memory.downloadToProgram(); });
    m_view.setNewOpenEnabled(true);
}

bool PresetOperations::newPreset()
{
    if (m_session.procedureRunning())
        return false;
    // The defaults are recorded as the file state, so the close question compares later edits
    // against them.
    ResetMatrixDefaults(m_session.store.params);
    ResetImageName(m_session.store);
    m_currentFile.clear();
    rememberFileState();
    m_view.settingsReplaced();
    if (m_session.link.LinkConnected == kSet)
        offerDownload();
    return true;
}

PresetOperations::OpenOutcome PresetOperations::open(const QString& givenPath)
{
    if (m_session.procedureRunning())
        return OpenOutcome::Busy;

    // Every test of PendingFrames sees frames pending, and the closed port keeps the other
    // windows' timers from sending, while the dialog is modal.
    LinkState& link = m_session.link;
    // From here on, each return path calls restoreLine exactly once, so the count goes back down
    // by the same 10.
    link.PendingFrames.fetch_add(kOpenPendingFrames);
    bool reopen = false;
    // The port is closed only when sending was enabled; a port that was already closed stays
    // closed afterwards.
    if (link.SendEnabled.load() == 1) {
        m_session.line().close();
        link.SendEnabled = 0;
        reopen = true;
    }
    auto restoreLine = [&] {
        if (reopen) {
            // Frames wait for a network port's connection on the writer's thread.
            m_session.line().beginOpen();
            link.SendEnabled = 1;
        }
        link.PendingFrames.fetch_sub(kOpenPendingFrames);
    };

    // A given path skips the dialog. The dialog's filter also offers unit backups.
    const QString path = !givenPath.isEmpty()
                             ? givenPath
                             : m_prompts.chooseOpenFile(PresetFile::mainWindowFilter() +
                                                        QStringLiteral(";;Unit backups, one program (*.t16b)"));
    if (path.isEmpty()) {
        restoreLine();
        return OpenOutcome::Cancelled;
    }

    MatrixImage image{};
    PresetFile::ReadResult read;
    // The extension, compared without regard to case, decides between a backup and a preset file.
    const bool fromBackup = path.endsWith(QLatin1String(BackupArchive::kExtension), Qt::CaseInsensitive);
    if (fromBackup) {
        // False only when the choice was cancelled; a backup that cannot be read comes back true
        // with a ReadError in `read`.
        if (!chooseFromBackup(path, image, read)) {
            restoreLine();
            return OpenOutcome::Cancelled;
        }
    } else {
        read = PresetFile::readFile(path, image);
    }
    if (read.ok()) {
        // The store changes only here, after a complete read, so a refused file leaves the
        // settings as they were.
        ParameterStore& store = m_session.store;
        PrefillImageBuffers(store);
        ResetMatrixDefaults(store.params);
        store.loadImage = image;
        ApplyMatrixImage(store);
        // Save As proposes the preset itself; a program out of a backup has no preset file yet.
        m_currentFile = fromBackup ? QString() : QFileInfo(path).absoluteFilePath();
        rememberFileState();
        m_view.settingsReplaced();
        m_view.fileUsed(QFileInfo(path).absoluteFilePath());
    } else if (read.status == PresetFile::Status::WrongSize) {
        // A wrong size gets the fixed message without read.error; any other failure shows
        // read.error as a warning.
        m_prompts.ask(Icon::None, Buttons::Ok, QStringLiteral("File is Error!"), QStringLiteral("Open File"));
    } else {
        m_prompts.ask(Icon::Warning, Buttons::Ok, read.error, QStringLiteral("Open File"));
    }
    // The line is restored before the offer runs, so the offer finds the port as it was before
    // Open.
    restoreLine();

    if (!read.ok())
        return OpenOutcome::Refused;
    if (link.LinkConnected == kSet)
        offerDownload();
    return OpenOutcome::Loaded;
}

bool PresetOperations::chooseFromBackup(const QString& path, MatrixImage& image, PresetFile::ReadResult& read)
{
    UnitBackup backup;
    QString error;
    if (!BackupArchive::read(path, backup, &error)) {
        read.status = PresetFile::Status::ReadError;
        read.error = error;
        return true;
    }
    const QList<UnitBackup::Choice> choices = backup.choices();
    QStringList items;
    for (const UnitBackup::Choice& c : choices)
        items << c.text;
    // A backup with no choices is reported as unreadable, not as cancelled.
    if (items.isEmpty()) {
        read.status = PresetFile::Status::ReadError;
        read.error = QStringLiteral("%1 holds no settings to open.").arg(path);
        return true;
    }
    const int chosen = m_prompts.chooseItem(QStringLiteral("Open from a backup"),
                                            QStringLiteral("Settings to open from the unit backup:"), items);
    // -1 (cancelled) and any index outside the list both count as a cancelled choice.
    if (chosen < 0 || chosen >= int(choices.size()))
        return false;
    image = *choices[chosen].image;
    read.status = PresetFile::Status::Ok;
    return true;
}

bool PresetOperations::save()
{
    return saveProposing(QString());
}

bool PresetOperations::saveAs()
{
    // m_currentFile is empty after New or a backup open, and then the dialog proposes nothing.
    return saveProposing(m_currentFile);
}

bool PresetOperations::saveProposing(const QString& proposed)
{
    // The loop leaves only through a return; declining an overwrite asks for a name again.
    for (;;) {
        QString path = m_prompts.chooseSaveFile(PresetFile::mainWindowFilter(), proposed);
        if (path.isEmpty())
            return false;
        // The extension is added before the existence check, so "x" is checked and asked about as
        // "x.T16", the file that is actually written.
        path = PresetFile::withDefaultExtension(path);
        if (QFileInfo::exists(path) &&
            m_prompts.ask(Icon::Warning, Buttons::OkCancel,
                          QDir::toNativeSeparators(path) + QStringLiteral(" already existing, Overwrite this file?"),
                          QStringLiteral("Save file")) != Answer::Ok)
            continue; // the refused file is not written; a name is asked for again
        ParameterStore& store = m_session.store;
        // buildImage is rebuilt from the current settings just before writing.
        BuildMatrixImage(store);
        QString error;
        if (!PresetFile::writeFile(path, store.buildImage, &error)) {
            m_prompts.ask(Icon::Critical, Buttons::Ok, error, QStringLiteral("Save file"));
            return false;
        }
        // After a successful write, the file state is recorded again, so the close question sees
        // no changes until the next edit.
        m_currentFile = QFileInfo(path).absoluteFilePath();
        rememberFileState();
        m_view.fileUsed(m_currentFile);
        return true;
    }
}

bool PresetOperations::closeQuestion()
{
    // Unmodified settings close without asking.
    if (m_session.link.SettingsModified != kSet)
        return true;
    switch (m_prompts.ask(Icon::Question, Buttons::YesNoCancel,
                          QStringLiteral("Exit this program,Save the change to a file?"),
                          QStringLiteral("TOLVAN Designer"), changesSinceFile())) {
    case Answer::Yes: return save();
    case Answer::No: return true;
    // Cancel, and a box closed without a button (which answers Cancel for YesNoCancel), keep the
    // window open.
    default: return false;
    }
}

void PresetOperations::rememberFileState()
{
    // The pair is built from the store's params and model, so later edits to the store do not
    // change it.
    m_fileState.emplace(m_session.store.params, m_session.store.model);
}

QString PresetOperations::changesSinceFile() const
{
    if (!m_fileState)
        return QString();
    const ParameterComparison c =
        CompareParameters(m_session.store.params, m_session.store.model, m_fileState->first, m_fileState->second);
    if (c.equal())
        return QString();
    // At most 200 difference lines are listed: with 250 differences, 200 lines are shown, then
    // "... and 50 more". The configuration line is not counted in these 200.
    constexpr std::size_t kMostLines = 200;
    QStringList lines{QStringLiteral("Changed since the file was opened or saved:")};
    if (c.configurationDiffers()) {
        lines << QStringLiteral("Configuration: %1 now, %2 before")
                     .arg(ConfigurationText(c.here), ConfigurationText(c.there));
    }
    for (std::size_t k = 0; k < c.differences.size() && k < kMostLines; ++k)
        lines << DifferenceText(c.differences[k], QStringLiteral("now"), QStringLiteral("before"));
    if (c.differences.size() > kMostLines)
        lines << QStringLiteral("... and %1 more").arg(c.differences.size() - kMostLines);
    return lines.join(QLatin1Char('\n'));
}
