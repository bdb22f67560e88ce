#pragma once

// Substitute and Relink: replace a sound that programs use by a file from the
// computer, point the programs that use one sound at another sound already on
// the instrument, or point one dependency of chosen programs at another sound.

#include "External/Brusk/FileManager/Feature/Feature.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileManager/Rules/ChosenSound.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

class wxDialog;

namespace Brusk::Product
{
class CDepInfo;
}

namespace Brusk::FileManager::Feature
{
extern const wxString kReplace;  // "Substitute"
extern const wxString kRelink;   // "Relink"

// What the sound dialog hands back: an instrument sound at spec, or the local
// file (only spec's partition is set then).
struct SReplacement
{
    bool isInstrumentFile = false;
    SFileSpec spec;
    CLocalFilePtr file;
    // The instrument sound as the dialog listed it when the user chose it; no place when it is not known.
    Util::SChosenSound sound;
};

// The sound dialog as the feature drives it (CDlgReplace).
class IDlgReplace
{
public:
    enum EMode : uint32_t
    {
        kMode_Substitute = 0,
        kMode_Relink = 1,
        kMode_RelinkDep = 2,
    };

    virtual ~IDlgReplace() = default;
    virtual wxDialog& GetDialog() = 0;
    virtual void GetReplacement(SReplacement& out) const = 0;
    virtual void EnableMultiPartition(const std::vector<unsigned>& partitions) = 0;
};

// The dependency dialog as the feature drives it (CDlgDepSelect).
class IDlgDepSelect
{
public:
    virtual ~IDlgDepSelect() = default;
    virtual wxDialog& GetDialog() = 0;
    // The chosen position in the program's dependency list, -1 for none.
    virtual int GetDepIndex() const = 0;
};

// The dialogs live with the views, above this component; theirs installs the
// maker when the program starts. Without one a request that needs a dialog
// does nothing.
class IReplaceDialogMaker
{
public:
    virtual IDlgReplace* NewDlgReplace(ICommandEx& command, unsigned partition, IDlgReplace::EMode mode,
                                       const wxString& name, const wxString& entity) = 0;
    virtual IDlgDepSelect* NewDlgDepSelect(ICommandEx& command, const SFileSpec& program) = 0;

protected:
    ~IReplaceDialogMaker() = default;
};

void SetReplaceDialogMaker(IReplaceDialogMaker* maker);

class CReplace : public CFeatureBase
{
public:
    enum EMode : uint32_t
    {
        kMode_Substitute = 0,
        kMode_Relink = 1,
    };

    enum EState : int32_t
    {
        kState_Idle = 0,
        kState_Choosing = 1,
        kState_Started = 2,
        kState_Deleted = 3,
        kState_Relinking = 6,
    };

    // The plan of one Substitute or Relink.
    struct SReplace
    {
        wxString name;
        wxString newName;
        uint32_t partition = 0;
        bool download = false;
        CLocalFilePtr file;
        bool deleteFirst = false;
        std::vector<SFileSpec> deleteList;
        // Where the new sound is or will be on the instrument, for links by
        // place; its partition stays kNone until it is known.
        SFileSpec newAt;
        // The sounds the user confirmed while the plan was made, the replaced
        // one first: each must still be at its place when the commands are queued.
        std::vector<Util::SChosenSound> confirmed;
    };

    CReplace(ICommandEx& command, IFeature& owner);
    ~CReplace() override;

    bool IsRegisterable(unsigned partition) const;

    // Each returns 0 when its commands were started, else 1; the outcome is
    // reported through the owner.
    int Replace(const SFileSpec& file);
    // chosen: the sound at file when the user chose it; nothing is done unless it is still there.
    int Replace(const SFileSpec& file, const Util::SChosenSound& chosen);
    int Replace(const SFileSpec& file, CLocalFilePtr with);
    // chosen: the sound at file when the user chose it; nothing is done unless it is still there.
    int Replace(const SFileSpec& file, CLocalFilePtr with, const Util::SChosenSound& chosen);
    int Relink(const SFileSpec& file);
    // chosen: the file at file when the user chose it; nothing is done unless it is still there.
    int Relink(const SFileSpec& file, const Util::SChosenSound& chosen);
    int RelinkDep(const std::vector<SFileSpec>& programs, unsigned index);
    // chosen: the programs as the user chose them, in the order of programs.
    int RelinkDep(const std::vector<SFileSpec>& programs, unsigned index,
                  const std::vector<Util::SChosenSound>& chosen);

    void EnableMultiDependencyHack(IDlgReplace& dialog) const;
    bool GetName(const SFileSpec& file, wxString* name) const;
    // 0 to go on, else the request is abandoned. asked, when given, gets the
    // copy on the instrument as it was when the user was asked about it.
    int CheckIfReplacementFileExists(CLocalFilePtr file, unsigned partition, bool* download, bool* deleteCopy,
                                     SFileSpec* copy, Util::SChosenSound* asked = nullptr);
    // 0 to go on; 1 abandoned or failed with a status text; 2 failed and reported.
    int BuildReplaceOperation(EMode mode, const SFileSpec& old, CLocalFilePtr file, SReplace* plan);

    int GetState() const { return m_state; }
    const wxString& GetOpName() const { return m_opName; }
    // Why the last request was not carried out, when it was refused because what the user chose had
    // changed or the feature was busy; empty after a request that started or that the user stopped.
    const wxString& GetRefusal() const { return m_refusal; }

    // CFeatureBase
    void OnReady() override;
    void OnBusy() override;
    void OnClose() override;
    void OnError(const wxString& text) override;

    // ICallback
    void OnState(unsigned partition, ICallback::EState state, const wxString& text) override;
    void OnCommandStarted(unsigned partition, ECommand command, const wxString& text) override;
    bool OnCommandProgress(unsigned partition, ECommand command, const SInfo& info) override;
    void OnCommandCompleted(const SCmdInfo& info) override;
    void OnPartitionState(unsigned, ICallback::EResult, const Protocol::FileTransfer::CPartInfo&,
                          const Protocol::FileTransfer::CFilePtrList&, const wxString&, bool) override
    {
    }
    void OnFileState(unsigned, const Protocol::FileTransfer::CFile&) override {}

private:
    int Private_Replace(const SFileSpec& old, CLocalFilePtr file, EMode mode, const Util::SChosenSound& chosen);
    // False while every confirmed sound of the plan is still at its place;
    // otherwise the status says what changed, and true.
    bool Changed(const SReplace& plan);
    bool Changed(const std::vector<Util::SChosenSound>& confirmed);
    void OnCancel(const wxString& text);
    // The failed or cancelled end: status text and error box from the two formats.
    void End(const wxString& format, const wxString& caption, const wxString& text);
    // Nothing deleted is waiting for its replacement any more.
    void ForgetDeleted();
    // Shows the open sound dialog; false (and the dialog gone) unless it ended with OK.
    bool RunDialog();
    void DeleteDialog();
    // Indices of the first instrument partitions named like the slot's options.
    std::vector<unsigned> SlotPartitions(const Product::CDepInfo& info, unsigned slot) const;
    // Discards the collected commands and reports the file manager's refusal.
    void AbortWithError(const wxString& text);

    int32_t m_state = kState_Idle;
    // From the start of the queued commands until the operation has ended:
    // also after the last confirmed step, for a failure at the frame's end.
    bool m_running = false;
    int32_t m_relinkCnt = 0;
    // The sounds deleted ahead of the download that replaces them (the
    // same-named copy the user agreed to replace, then the old sound): the
    // names of the deletes not yet asked for, in order, and of those asked
    // for and not refused while the new sound is not yet written, so an end
    // before the download names every one of them. m_deleteAsked: the last
    // of m_gone is asked for and not yet answered.
    std::vector<wxString> m_deletesLeft;
    std::vector<wxString> m_gone;
    bool m_deleteAsked = false;
    wxString m_newName;
    wxString m_opName;
    wxString m_refusal;
    std::vector<SFileSpec> m_focus;
    IDlgReplace* m_dialog = nullptr;
};
}  // namespace Brusk::FileManager::Feature
