#include "Src/Seams.h"

#include "External/Brusk/FileManager/View/BankListCtrl.h"
#include "External/Brusk/FileManager/View/PartitionCtrl.h"
#include "program-converter/frontend/ProgramConverter.h"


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

// The program converter, which answers the file manager's converter seams from the start.
class CShellProgramConverter final : public IShellProgramConverter
{
public:
    CShellProgramConverter() { programConverter::RegisterConverterSeams(); }
    void SetProgressBar(Brusk::ProtocolManager::IProgress* progress) override
    {
        programConverter::CProgramConverter::S_Get().SetProgressBar(progress);
    }
};
}  // namespace

SShellSeams& SShellSeams::S_Get()
{
    static CShellViews s_views;
    static CShellProgramConverter s_converter;
    static SShellSeams s_seams{nullptr, &s_converter, &s_views};
    return s_seams;
}
