#include "Src/Seams.h"

#include "External/Brusk/FileManager/View/BankListCtrl.h"
#include "External/Brusk/FileManager/View/PartitionCtrl.h"


namespace
{
namespace View = Brusk::FileManager::View;

// The file-manager views, which are part of the program.
class CShellViews final : public IShellViews
{
public:
    wxWindow* CreateBankList(wxWindow* parent) override { return new View::CBankListCtrl(parent); }
    View::IPartitionPage* CreatePartitionPage(wxWindow* parent, wxWindow* bankList) override
    {
        return new View::CPartitionCtrl(true, parent, nullptr, dynamic_cast<View::CBankListCtrl*>(bankList));
    }
};
}  // namespace

SShellSeams& SShellSeams::S_Get()
{
    static CShellViews s_views;
    static SShellSeams s_seams{nullptr, nullptr, &s_views};
    return s_seams;
}
