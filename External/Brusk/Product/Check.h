#pragma once

// Sanity checks of a partition's file list, run after every partition-state
// report. A check reads the cached partition only through its file list in
// address order: anything with GetFileListConst() returning a
// Protocol::FileTransfer::CFilePtrList passes, which is how the file
// manager's partition image plugs in.

#include "External/Brusk/Product/ListBase.h"
#include "External/Brusk/Protocol/FileTransfer/FilePtrList.h"

#include <wx/string.h>

#include <concepts>

namespace Brusk::Product
{
enum ECheck : uint32_t
{
    kCheckFileStatus = 0,
    kCheckFileCnt = 1,
    kCheckFileCntNonZero = 2,
    kCheckFileVersion = 3,
    kCheckOldPedalSounds = 4,
};

// A cached partition as the checks see it.
template <class P>
concept CheckedPartition = requires(P const& p) {
    { p.GetFileListConst() } -> std::convertible_to<Protocol::FileTransfer::CFilePtrList const&>;
};

// Where the count messages send the user for content.
extern const wxString kContentSource;

class CCheck
{
public:
    CCheck(ECheck kind, wxString const& message) : m_message(message), m_kind(kind) {}
    CCheck(CCheck const& other) = default;
    virtual ~CCheck() = default;

    virtual CCheck* Clone() const = 0;
    // The partition-wide test over the files in address order.
    virtual bool IsOk(Protocol::FileTransfer::CFilePtrList const& files) const = 0;
    virtual bool IsOk(Protocol::FileTransfer::CFile const& file) const = 0;

    template <CheckedPartition P>
    bool IsOk(P const& partition) const
    {
        return IsOk(static_cast<Protocol::FileTransfer::CFilePtrList const&>(partition.GetFileListConst()));
    }

    ECheck GetType() const { return m_kind; }
    wxString GetErrorMessage() const { return m_message; }
    bool Equals(CCheck const& other) const { return m_kind == other.m_kind; }

protected:
    mutable wxString m_message;  // the file-status check rebuilds it while it runs

private:
    ECheck m_kind;
};

class CCheckFileStatus : public CCheck
{
public:
    explicit CCheckFileStatus(wxString const& entity);
    CCheck* Clone() const override { return new CCheckFileStatus(*this); }
    using CCheck::IsOk;
    bool IsOk(Protocol::FileTransfer::CFilePtrList const& files) const override;
    bool IsOk(Protocol::FileTransfer::CFile const& file) const override;

private:
    wxString m_entity;
};

class CCheckFileCnt : public CCheck
{
public:
    CCheckFileCnt(wxString const& entity, unsigned count);
    CCheck* Clone() const override { return new CCheckFileCnt(*this); }
    using CCheck::IsOk;
    bool IsOk(Protocol::FileTransfer::CFilePtrList const& files) const override;
    bool IsOk(Protocol::FileTransfer::CFile const&) const override { return true; }

private:
    wxString m_entity;
    unsigned m_count;
};

class CCheckFileCntNonZero : public CCheck
{
public:
    explicit CCheckFileCntNonZero(wxString const& entity);
    CCheck* Clone() const override { return new CCheckFileCntNonZero(*this); }
    using CCheck::IsOk;
    bool IsOk(Protocol::FileTransfer::CFilePtrList const& files) const override { return files.GetCnt() > 0; }
    bool IsOk(Protocol::FileTransfer::CFile const&) const override { return true; }
};

class CCheckFileVersion : public CCheck
{
public:
    CCheckFileVersion(unsigned version, wxString const& text) : CCheck(kCheckFileVersion, text), m_version(version) {}
    CCheck* Clone() const override { return new CCheckFileVersion(*this); }
    using CCheck::IsOk;
    bool IsOk(Protocol::FileTransfer::CFilePtrList const& files) const override;
    bool IsOk(Protocol::FileTransfer::CFile const& file) const override { return file.GetVersion() >= m_version; }

private:
    unsigned m_version;
};

// Never fails: when one piano file of a pedal partition is refused, every
// piano file of it is shown with the same status.
class CCheckOldPedalSounds : public CCheck
{
public:
    CCheckOldPedalSounds();
    CCheck* Clone() const override { return new CCheckOldPedalSounds(*this); }
    using CCheck::IsOk;
    bool IsOk(Protocol::FileTransfer::CFilePtrList const& files) const override;
    bool IsOk(Protocol::FileTransfer::CFile const& file) const override;

private:
    mutable Protocol::FileTransfer::EFileStatus m_status = Pellix::Protocol::FileTransfer::eFileStatusOK;
};

class CCheckList : public CListBase<CCheck>
{
public:
    // Runs the checks in order; the first failure stops the run and leaves
    // its message and kind here. A passing run leaves them as they were.
    bool IsOk(Protocol::FileTransfer::CFilePtrList const& files);
    bool IsOk(Protocol::FileTransfer::CFile const& file);

    template <CheckedPartition P>
    bool IsOk(P const& partition)
    {
        return IsOk(static_cast<Protocol::FileTransfer::CFilePtrList const&>(partition.GetFileListConst()));
    }

    wxString GetErrorMessage() const { return m_message; }
    ECheck GetErrorCheck() const { return m_kind; }

private:
    wxString m_message;
    ECheck m_kind = kCheckFileStatus;
};
}  // namespace Brusk::Product
