// libFuzzer target: the server's patch checker must take any JSON without failing, and whatever
// it lets through must be a value a unit can hold: applied to sound settings, the patch leaves no
// value out of its range.
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/PresetCheck.h"
#include "server/PatchChecker.h"

#include <QJsonDocument>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the configuration and the role; the rest is the document.
    const int modelCode = 3 + data[0] % 9;
    const bool installer = (data[0] & 0x80) != 0;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    if (!doc.isObject())
        return 0;
    static const MatrixParameters base = [] {
        MatrixParameters p;
        ResetMatrixDefaults(p);
        return p;
    }();
    const DeviceModel model = DeviceModel::fromCode(modelCode);
    const PatchCheck check = CheckPatch(doc.object(), base, model, installer);
    if (check.problem) {
        if (!check.changes.empty() || check.problem->field.isEmpty() ||
            (check.problem->status != 400 && check.problem->status != 403))
            std::abort();
        return 0;
    }
    MatrixParameters patched = base;
    for (const ParameterChange& c : check.changes) {
        if (c.id.channel < 1 || c.id.channel > (c.id.isInput() ? model.inputs : model.outputs))
            std::abort(); // a channel the unit does not have
        if (ReadParameter(base, c.id) != c.before || c.before == c.after)
            std::abort();
        const bool operatorKind = c.id.kind == ParameterKind::InputLevel || c.id.kind == ParameterKind::InputMute ||
                                  c.id.kind == ParameterKind::OutputLevel || c.id.kind == ParameterKind::OutputMute;
        if (!installer && !operatorKind)
            std::abort(); // an operator changed what only an installer may
        WriteParameter(patched, c.id, c.after);
    }
    const QStringList before = PresetImageProblems(BuildMatrixImage(base, model));
    const QStringList after = PresetImageProblems(BuildMatrixImage(patched, model));
    for (const QString& problem : after)
        if (!before.contains(problem))
            std::abort();
    return 0;
}
