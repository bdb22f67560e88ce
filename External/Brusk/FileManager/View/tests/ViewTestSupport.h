#pragma once

#include "External/Brusk/FileManager/View/Item.h"
#include "External/Brusk/Widget/Appearance.h"

#include <wx/datetime.h>

namespace Brusk::FileManager::View::ViewTest
{
using Protocol::FileTransfer::CFile;
using Protocol::FileTransfer::SFileSpec;

// An appearance a test switches by hand; installed while it lives.
class CTestAppearance final : public Widget::IAppearance
{
public:
    explicit CTestAppearance(bool dark = false) : dark(dark) { S_Set(this); }
    ~CTestAppearance() { S_Set(nullptr); }
    bool IsDark() const override { return dark; }
    bool dark;
};

inline CFile MakeFile(unsigned bank, unsigned entry, const wxString& name, unsigned attrUser = 0)
{
    return CFile(SFileSpec(1, bank, entry), name, 0, 1000, FileSystem::CFileType(), wxDateTime(), 1, 0xFFFFFFFF,
                 attrUser, Pellix::Protocol::FileTransfer::eFileStatusOK);
}
}  // namespace Brusk::FileManager::View::ViewTest
