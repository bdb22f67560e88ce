/*
 * Builds file records for view tests from a place, a name and a user attribute; the other fields
 * are fixed.
 */
#pragma once

#include "External/Brusk/FileManager/View/Item.h"
#include "External/Brusk/Widget/tests/TestAppearance.h"

#include <wx/datetime.h>

namespace Brusk::FileManager::View::ViewTest
{
using Protocol::FileTransfer::CFile;
using Protocol::FileTransfer::SFileSpec;

using Widget::CTestAppearance;

inline CFile MakeFile(unsigned bank, unsigned entry, const wxString& name, unsigned attrUser = 0)
{
    // The default wxDateTime is invalid, so these records have no usable date.
    return CFile(SFileSpec(1, bank, entry), name, 0, 1000, FileSystem::CFileType(), wxDateTime(), 1, 0xFFFFFFFF,
                 attrUser, Pellix::Protocol::FileTransfer::eFileStatusOK);
}
}  // namespace Brusk::FileManager::View::ViewTest
