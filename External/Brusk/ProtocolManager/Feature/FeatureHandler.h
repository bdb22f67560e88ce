#pragma once

// Creates the enabled user-level features when the connection is ready,
// deletes them when the port closes, knows which of them is working and
// passes their reports on to the connection, naming each feature by its bit.

#include "External/Brusk/FileManager/Feature/Feature.h"
#include "External/Brusk/FileManager/Rules/ChosenSound.h"
#include "External/Brusk/ProtocolManager/Feature/EnabledFeatures.h"

#include <wx/datetime.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace Brusk::Product
{
class CProductBase;
}

namespace Brusk::FileManager
{
class CLocalFileCollection;
class CLocalFilePtr;
}  // namespace Brusk::FileManager

namespace Brusk::ProtocolManager
{
using Brusk::FileManager::Feature::CFeatureBase;

// The connection's side. Nothing is ever deleted through it.
class IFeatureHandler
{
public:
    virtual void FeatureHandler_OnStarted(EFeatureSpec feature) = 0;
    virtual void FeatureHandler_OnCompleted(EFeatureSpec feature) = 0;
    virtual void FeatureHandler_SetStatusLabel(const wxString& text) = 0;
    virtual void FeatureHandler_ShowErrorDialog(const wxString& message, const wxString& caption) = 0;
    virtual void FeatureHandler_CancelEnable(bool enable) = 0;
    virtual void FeatureHandler_SetFocus(const std::vector<Pellix::Protocol::FileTransfer::SFileSpec>& files) = 0;
    virtual int FeatureHandler_SetProgress(const Brusk::FileManager::ICallback::SInfo& info) = 0;

protected:
    ~IFeatureHandler() = default;
};

// The base-2 logarithm; exact for the powers of two that name features.
double log2(double value);

class CFeatureHandler : public Brusk::FileManager::Feature::IFeature
{
public:
    static constexpr unsigned s_kSlotCnt = 7;
    // What Get answers for a feature that no slot holds.
    static constexpr uint32_t s_kNoSlot = 7;

    using SFileSpec = Pellix::Protocol::FileTransfer::SFileSpec;

    CFeatureHandler(CFeatureSpec enabled, IFeatureHandler& owner);
    ~CFeatureHandler();
    CFeatureHandler(const CFeatureHandler&) = delete;
    CFeatureHandler& operator=(const CFeatureHandler&) = delete;

    // Forgets the features without deleting them.
    void Init();
    // Every enabled feature, for the connected instrument's model.
    void Create(Brusk::FileManager::ICommandEx& manager);
    void Create(EFeatureSpec feature, Brusk::FileManager::ICommandEx& manager);
    // The same for a given model.
    void Create(Brusk::FileManager::ICommandEx& manager, const Brusk::Product::CProductBase& model);
    void Create(EFeatureSpec feature, Brusk::FileManager::ICommandEx& manager,
                const Brusk::Product::CProductBase& model);
    void Destroy();
    void Destroy(EFeatureSpec feature);
    // The port closed: the working feature hears it, every feature is marked
    // closing and goes; one inside a modal call goes once that call returns.
    void OnClose();
    // The port has closed but the features cannot go yet (a caller of theirs
    // waits in a nested loop): each stops once its modal call returns.
    void MarkClosing();
    // A request of the connection failed: every working feature hears it.
    void OnError(const wxString& text);

    bool IsWorking() const;
    bool IsWorking(EFeatureSpec feature) const;
    void SetWorking(EFeatureSpec feature, bool working);
    // A working feature waits inside one of its steps: in a modal call of its
    // own, or where it lets the event loop turn (Feature.h, RunGuarded).
    bool IsWaiting() const;
    // The working feature with the lowest bit, or null.
    CFeatureBase* GetWorking() const;
    // The bit of the working feature that acts now, or 0 when none works: the one last called through this
    // handler or last heard from, else the working one with the lowest bit. A request the connection is asked
    // for while features work is that feature's.
    uint32_t GetActing() const;
    // The connection hands a feature its turn (the end of a queue of its own).
    void SetActing(EFeatureSpec feature) { m_acting = feature; }
    // True when every bit of the value is enabled.
    bool IsEnabled(EFeatureSpec feature) const;
    // False for a value that names no feature; true for a disabled one; else
    // whether the feature exists.
    bool Verify(EFeatureSpec feature) const;
    CFeatureBase* Get(EFeatureSpec feature) const;
    uint32_t Get(const CFeatureBase* feature) const;
    static uint32_t Index2Feature(unsigned slot) { return 1u << slot; }
    static unsigned Feature2Index(EFeatureSpec feature);

    // Forwarding; a feature that does not exist refuses (1, false, none, an empty list).
    int Backup();
    int Restore();
    int Export();
    int Bundle_Upload(const std::vector<SFileSpec>& files, Brusk::FileManager::CLocalFilePtr bundle, unsigned value);
    int Bundle_Download(Brusk::FileManager::CLocalFilePtr bundle, const SFileSpec& target,
                        Brusk::FileManager::CLocalFileCollection& files);
    bool Bank_Download(const Brusk::FileManager::CLocalFileCollection& files, const SFileSpec& target);
    uint32_t Bank_GetDestination() const;
    Brusk::FileManager::CLocalFileCollection Bank_GetFileList() const;
    int Replace(const SFileSpec& file);
    // chosen: the sound at file when the user chose it (Util::ChooseSound).
    int Replace(const SFileSpec& file, Brusk::FileManager::CLocalFilePtr with,
                const Brusk::FileManager::Util::SChosenSound& chosen);
    int Relink(const SFileSpec& file);
    // chosen: what the user chose (the sound or program at file; the programs of files), checked where it acts.
    int Replace(const SFileSpec& file, const Brusk::FileManager::Util::SChosenSound& chosen);
    int Relink(const SFileSpec& file, const Brusk::FileManager::Util::SChosenSound& chosen);
    int RelinkDep(const std::vector<SFileSpec>& files, unsigned row);
    int RelinkDep(const std::vector<SFileSpec>& files, unsigned row,
                  const std::vector<Brusk::FileManager::Util::SChosenSound>& chosen);
    // Substitute and Relink: whether one is being chosen or runs, and why the last request was not carried out.
    bool Replace_IsBusy() const;
    wxString Replace_GetRefusal() const;
    int Hack_ProgramConvert(const std::vector<uint32_t>& values);

    // IFeature
    void Feature_OnStarted(CFeatureBase* feature) override;
    void Feature_OnCompleted(CFeatureBase* feature) override;
    void Feature_SetStatusLabel(CFeatureBase* feature, const wxString& text) override;
    void Feature_ShowErrorDialog(CFeatureBase* feature, const wxString& message, const wxString& caption) override;
    int Feature_SetProgress(CFeatureBase* feature, const Brusk::FileManager::ICallback::SInfo& info) override;
    void Feature_CancelEnable(CFeatureBase* feature, bool enable) override;
    void Feature_SetFocus(CFeatureBase* feature, const std::vector<SFileSpec>& files) override;

    // Test hook: the day the default backup name carries; an invalid date restores today.
    static void S_SetTodayForTests(const wxDateTime& day);
    // Test hook: features of the test's own making; the factory's null result
    // creates the real feature, an empty factory restores them all.
    using Factory = std::function<CFeatureBase*(EFeatureSpec feature, Brusk::FileManager::ICommandEx& manager,
                                                Brusk::FileManager::Feature::IFeature& owner)>;
    static void S_SetFactoryForTests(Factory factory);

private:
    // The slot of a value that names one of the six features, else -1.
    static int SlotOf(uint32_t feature);
    template <class T>
    T* Feature(EFeatureSpec feature) const;
    // The feature a forwarded command reaches, which acts from now on.
    template <class T>
    T* Acting(EFeatureSpec feature);
    void Heard(const CFeatureBase* feature);

    IFeatureHandler& m_owner;
    CFeatureSpec m_enabled;
    bool m_working[s_kSlotCnt];
    CFeatureBase* m_features[s_kSlotCnt];
    uint32_t m_acting = 0;
};
}  // namespace Brusk::ProtocolManager
