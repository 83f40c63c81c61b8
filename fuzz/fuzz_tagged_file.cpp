#include <QByteArray>
#include <QDir>
#include <QStringList>
#include <cstdint>

#include "foundation/persist.h"
#include "foundation/tagged_file.h"
#include "foundation/user_interaction.h"
#include "foundation/utils.h"

// Reads arbitrary bytes as a roster, profile or enciphered file: decompression, deciphering,
// the line reader, the value readers and a collection load must reject damage without
// crashing or hanging.

namespace {

class TFuzzRole : public TrvoCollectionItem {
    TRVO_CLASS(TRole)
public:
    explicit TFuzzRole(TrvoCollection* c) : TrvoCollectionItem(c) {}
    void LoadExtra(TGlobalIO& io) override {
        if (io.XMLTag == "Target")
            fTarget = io.XMLRealValue();
        else if (io.XMLTag == "Start")
            fStart = io.XMLDateValue();
        else if (io.XMLTag == "Members")
            fMembers = io.XMLIntValue();
    }
    void SaveExtra(TGlobalIO& io) override {
        io.WriteHtmlField("Name", fName);
        io.WriteRealField("Target", fTarget);
        io.WriteDateField("Start", fStart);
        io.WriteIntField("Members", fMembers);
    }

private:
    double fTarget = 0;
    double fStart = 0;
    qint64 fMembers = 0;
};

class TFuzzInteraction : public TUserInteraction {
public:
    TModalResult ShowMessage(const QString&, const QString&, TMsgDlgType, TMsgButtons) override {
        return mrCancel;
    }
    std::optional<QString> AskPassword(const QString&, const QString&) override {
        return QStringLiteral("fuzz");
    }
};

void ReadDocument(TGlobalIO& io) {
    TrvoCollectionOf<TFuzzRole> roles;
    while (io.ReadTagField(kRootTag)) {
        try {
            if (io.XMLTag == "Roles") {
                roles.Load(io);
            } else if (!io.XMLValue.isEmpty()) {
                io.XMLHtmlValue();
                io.XMLBoolValue();
                io.XMLDateValue();
                io.XMLRealValue();
            }
        } catch (const EConvertError&) {
            // A bad number ends the read, as it ends a document load.
            break;
        }
    }
    // Whatever was read must write back without trouble.
    TGlobalIO out;
    out.Initialise("fuzz.ros", foWrite);
    roles.Save(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFuzzInteraction ui;
    static const bool ready = [] {
        const QString home = QDir::tempPath() + "/kestrova-fuzz";
        QDir().mkpath(home + "/user");
        QDir().mkpath(home + "/machine");
        qputenv("KESTROVA_USER_CONFIG_DIR", (home + "/user").toLocal8Bit());
        qputenv("KESTROVA_MACHINE_CONFIG_DIR", (home + "/machine").toLocal8Bit());
        SetUserInteraction(&ui);
        return true;
    }();
    (void)ready;
    if (size == 0)
        return 0;

    // The first byte picks how the rest is read.
    static const char* const kNames[] = {"fuzz.ros", "fuzz.kve", "fuzz.kvp"};
    const QString name = QString::fromLatin1(kNames[data[0] % 3]);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    TGlobalIO io;
    if (io.InitialiseFromBytes(name, bytes))
        ReadDocument(io);
    return 0;
}
