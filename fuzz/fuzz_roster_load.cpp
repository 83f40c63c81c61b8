#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdint>

#include "document/roster.h"
#include "domain/role.h"
#include "foundation/user_interaction.h"

// Loads arbitrary bytes as a roster file through the document, then saves and change-tests
// what was read: every element reader must reject damage without crashing or hanging.

namespace {

class TFuzzInteraction : public TUserInteraction {
public:
    TModalResult ShowMessage(const QString&, const QString&, TMsgDlgType,
                             TMsgButtons buttons) override {
        // Say yes to the newer-version question so that the whole file is read.
        return buttons == mbYesNo ? mrYes : mrOK;
    }
    std::optional<QString> AskPassword(const QString&, const QString&) override {
        return std::nullopt;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFuzzInteraction ui;
    static QString folder;
    static TRoster* roster = nullptr;
    if (!roster) {
        folder = QDir::tempPath() + "/kestrova-fuzz-roster";
        QDir().mkpath(folder + "/user");
        QDir().mkpath(folder + "/machine");
        qputenv("KESTROVA_USER_CONFIG_DIR", (folder + "/user").toLocal8Bit());
        qputenv("KESTROVA_MACHINE_CONFIG_DIR", (folder + "/machine").toLocal8Bit());
        SetUserInteraction(&ui);
        roster = new TRoster();
    }
    const QString file = folder + "/input.ros";
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    if (roster->Load(file, false)) {
        roster->GetDates();
        // What opening a file in the program does next.
        roster->Roles->CheckAllTimeslots();
        roster->Changed();
        roster->SaveInternal(folder + "/output.ros", foWrite);
    }
    return 0;
}
