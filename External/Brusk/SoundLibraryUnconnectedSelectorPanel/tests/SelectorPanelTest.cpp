// The unconnected selector panel over a small catalogue: which models it
// offers, the categories of the library kind shown, and whom it tells.
#include "External/Brusk/FileManager/View/SoundLibraryLink.h"
#include "External/Brusk/SoundLibrary/tests/FramedFixture.h"
#include "External/Brusk/SoundLibraryUnconnectedSelectorPanel/SoundLibraryUnconnectedSelectorPanel.h"
#include "External/Brusk/USB/tests/EventLoop.h"

#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include <algorithm>

namespace
{
using namespace Brusk::SoundLibrary;
using Brusk::FileManager::View::CSoundLibraryUnconnectedSelectorPanel;
using Brusk::FileManager::View::getAvailableInstruments;
using UsbTestSupport::RunFor;
using UsbTestSupport::RunUntil;

// Sounds for 39 (both kinds), 41 (pianos only) and 43 (samples only); 4 and
// 200 are models the registry does not know.
std::string Catalogue(const char* pianoDevices, const char* sampleDevices)
{
    // Both arguments are comma-separated model ids placed in the supported_devices attributes; an
    // empty one names no model. Each library has two banks, whose names and category pairs are
    // what the tests expect in the rows: "Strings" with "5,1" is read back by Selected as "Strings
    // 5,1".
    return std::string(R"(<veldra><supported_devices>
   <piano version="5" supported_devices=")") +
           pianoDevices + R"("/>
   <sample version="2" supported_devices=")" +
           sampleDevices + R"("/>
 </supported_devices><sound_libraries>
  <lib name="Pianos" type="piano">
   <bank name="Grand" category="1,2"><instrument name="Qv Grand"><item version="5.0"><file url="https://h/p/Qv_Grand.tpno"/></item></instrument></bank>
   <bank name="Upright" category="1,3"><instrument name="Qv Upright"><item version="5.1"><file url="https://h/p/Qv_Upright.tpno"/></item></instrument></bank>
  </lib>
  <lib name="Samples" type="sample">
   <bank name="Pads" category="5,0"><instrument name="Qv Pad"><item version="2.0"><file url="https://h/s/Qv_Pad.tsmp4"/></item></instrument></bank>
   <bank name="Strings" category="5,1"><instrument name="Qv Str"><item version="2.0"><file url="https://h/s/Qv_Str.tsmp4"/></item></instrument></bank>
  </lib>
 </sound_libraries></veldra>)";
}

// Counts how often the selector reports a change, so a test can tell one notification from two.
class CRecordingListPanel : public Brusk::FileManager::View::ISoundLibraryPanel
{
public:
    void OnPartitionChange() override { ++changes; }
    // Overridden to complete the interface; the selector panel does not call it.
    void SelectAllFiles(bool) override {}
    int changes = 0;
};

class CSelectorPanel : public SoundLibraryTests::CFramedFixture
{
protected:
    CSoundLibraryUnconnectedSelectorPanel& Open(const std::string& catalogue)
    {
        // The panel asks the library for its models while it is being constructed, so the
        // catalogue has to be written first.
        WriteCatalogue(catalogue);
        m_frame = new wxFrame(nullptr, wxID_ANY, "selector", wxDefaultPosition, wxSize(400, 500));
        m_panel = new CSoundLibraryUnconnectedSelectorPanel(m_frame, &Library(), 25000, wxDefaultPosition,
                                                            wxDefaultSize, wxTAB_TRAVERSAL);
        m_panel->setSoundLibraryPanel(&m_listPanel);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_panel, 1, wxGROW);
        m_frame->SetSizer(sizer);
        m_frame->Show();
        // The column width test compares real window sizes, so the frame is given time to appear
        // before a test goes on.
        RunUntil([&] { return m_panel->IsShownOnScreen(); });
        return *m_panel;
    }
    std::vector<long> OfferedIds()
    {
        std::vector<long> ids;
        for (unsigned i = 0; i < m_panel->GetInstrumentChoice()->GetCount(); ++i)
        {
            // ProductId answers for the selected row only, so each row is selected in turn.
            // SetSelection sends no event, so the change count and the categories are untouched,
            // but the last row is left selected.
            m_panel->GetInstrumentChoice()->SetSelection(int(i));
            ids.push_back(m_panel->ProductId());
        }
        // Rows are ordered by name; sorting by id lets a test write down its expectation without
        // knowing the names.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::vector<wxString> ChoiceTexts()
    {
        // Kept in row order, since the sorting test is about that order.
        const wxArrayString strings = m_panel->GetInstrumentChoice()->GetStrings();
        return std::vector<wxString>(strings.begin(), strings.end());
    }
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (long row = 0; row < m_panel->GetCategoryList()->GetItemCount(); ++row)
            rows.push_back(m_panel->GetCategoryList()->GetItemText(row).ToStdString());
        return rows;
    }
    void ChooseInstrument(long id)
    {
        for (unsigned i = 0; i < m_panel->GetInstrumentChoice()->GetCount(); ++i)
        {
            m_panel->GetInstrumentChoice()->SetSelection(int(i));
            if (m_panel->ProductId() != id)
                continue;
            // SetSelection alone is silent, so the event a user's pick would send is built by
            // hand. Given to the choice's handler, it travels up as command events do and reaches
            // OnInstrumentChosen through the panel's event table.
            wxCommandEvent chosen(wxEVT_CHOICE, CSoundLibraryUnconnectedSelectorPanel::kInstrumentChoiceId);
            chosen.SetEventObject(m_panel->GetInstrumentChoice());
            chosen.SetInt(int(i));
            m_panel->GetInstrumentChoice()->GetEventHandler()->ProcessEvent(chosen);
            return;
        }
        // Reached only when no row has the id. It marks the test as failed but does not end it.
        ADD_FAILURE() << "model " << id << " is not offered";
    }
    // The one category SelectedCategories answers, as "name x,y".
    std::string Selected()
    {
        const std::vector<Category> categories = m_panel->SelectedCategories();
        // Any other count gives a text such as "count 2", which fails the comparison and shows the
        // number in the failure message.
        if (categories.size() != 1)
            return "count " + std::to_string(categories.size());
        return wxString::Format("%s %d,%d", categories[0].name, CategoryX(categories[0].id),
                                CategoryY(categories[0].id))
            .ToStdString();
    }

    CSoundLibraryUnconnectedSelectorPanel* m_panel = nullptr;
    CRecordingListPanel m_listPanel;
};

TEST_F(CSelectorPanel, OffersSupportedModelsWithSoundsSortedByName)
{
    // The union of both lists is 39, 41, 43, 4 and 200. Model 4 falls out because the registry
    // cannot set it, and 200 lies beyond the last id tried, 126.
    Open(Catalogue("39,41,4,200", "39,43"));
    EXPECT_EQ(m_panel->GetName(), "CSoundLibraryUnconnectedSelectorPanel");
    EXPECT_EQ(OfferedIds(), (std::vector<long>{39, 41, 43})) << "43 has only sample sounds and is offered";
    const std::vector<wxString> texts = ChoiceTexts();
    // Uses the same compare as the panel's own sort, so both agree on letter case.
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end(), [](auto& a, auto& b) { return a.compare(b) < 0; }));

    // Without a Sound Library every model the registry builds is offered.
    const auto all = getAvailableInstruments(nullptr);
    // The catalogue above leaves three models, so more than three shows that its filter was not
    // applied.
    EXPECT_GT(all.size(), 3u);
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](auto& model) { return model.id == 4 || model.id > 126; }));
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](auto& a, auto& b) { return a.name.compare(b.name) < 0; }));
}

TEST_F(CSelectorPanel, NoSoundsGiveAnEmptyChoice)
{
    Open(Catalogue("", ""));
    EXPECT_EQ(m_panel->GetInstrumentChoice()->GetCount(), 0u);
    // An empty choice has no selection, which ProductId reports as -1.
    EXPECT_EQ(m_panel->ProductId(), -1);
    // With no model the category list is not built, yet the kind still changes and the list panel
    // is still told, hence the one change expected below.
    m_panel->SetSelectedLib(1);
    EXPECT_EQ(m_panel->CurrentPartitionName(), "Samp Lib");
    EXPECT_EQ(m_panel->GetCategoryList()->GetColumnCount(), 0) << "no model, no category list";
    EXPECT_EQ(Selected(), "All -1,0");
    EXPECT_EQ(m_listPanel.changes, 1);
}

TEST_F(CSelectorPanel, LibraryKindFillsTheCategoriesAndTellsTheList)
{
    Open(Catalogue("39,41", "39,43"));
    EXPECT_EQ(m_panel->CurrentPartitionName(), "Piano");
    EXPECT_TRUE(Rows().empty()) << "nothing is listed before a kind or a model is chosen";
    // Selecting by id sends no event, so the change count is still 0 when SetSelectedLib is
    // called.
    m_panel->SetProductId(39);
    m_panel->SetProductId(12345);
    EXPECT_EQ(m_panel->ProductId(), 39) << "an id not offered keeps the selection";

    m_panel->SetSelectedLib(1);
    EXPECT_EQ(m_panel->CurrentPartitionName(), "Samp Lib");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Pads", "Strings", "All"}));
    EXPECT_EQ(m_listPanel.changes, 1);
    EXPECT_EQ(Selected(), "All -1,0") << "nothing selected answers All";

    wxListCtrl* list = m_panel->GetCategoryList();
    // Unlike the choice, the list control sends its selected event for a change made in code, so
    // OnBankSelected runs and the count goes from 1 to 2.
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(Selected(), "Strings 5,1");
    EXPECT_EQ(m_listPanel.changes, 2) << "picking a category refreshes the list";
    // Row 2 is the "All" row after the two sample banks. Selecting it is the third change.
    list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(Selected(), "All -1,0");

    // The fourth change. Model 41 has only pianos in this catalogue, yet the sample banks stay
    // listed, because categories are fetched by kind alone.
    ChooseInstrument(41);
    EXPECT_EQ(m_listPanel.changes, 4);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Pads", "Strings", "All"})) << "the categories of the kind shown";
    EXPECT_EQ(Selected(), "All -1,0") << "a rebuild selects no row";
    // Model 41 is still selected, so the list is rebuilt at once with the piano banks.
    m_panel->SetSelectedLib(0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Grand", "Upright", "All"}));
}

TEST_F(CSelectorPanel, RefreshReplacesTheModelsOnlyWhenTheirNumberChanges)
{
    // Three models are offered: 39 and 41 for pianos, 43 for samples.
    Open(Catalogue("39,41", "43"));
    m_panel->SetProductId(41);
    const std::vector<wxString> before = ChoiceTexts();

    // 57 takes the place of 41, so the count is again three. The new set differs, but the panel
    // compares only the sizes and keeps 41 on offer.
    WriteCatalogue(Catalogue("39,57", "43"));
    // The library has to read the rewritten catalogue before the panel asks it for models again.
    Library().ParseXml();
    m_panel->UpdateInstrumentList();
    EXPECT_EQ(ChoiceTexts(), before) << "an equal count keeps the entries";
    EXPECT_EQ(m_panel->ProductId(), 41) << "and the selection";

    // Now one model is left against the three held, so the entries are replaced.
    WriteCatalogue(Catalogue("57", ""));
    Library().ParseXml();
    m_panel->UpdateInstrumentList();
    EXPECT_EQ(OfferedIds(), std::vector<long>{57});
}

TEST_F(CSelectorPanel, CategoryColumnSpansTheList)
{
    Open(Catalogue("39", "39"));
    // A model has to be selected first, or SetSelectedLib would return from its rebuild without
    // inserting the column.
    m_panel->SetProductId(39);
    m_panel->SetSelectedLib(0);
    wxListCtrl* list = m_panel->GetCategoryList();
    ASSERT_EQ(list->GetColumnCount(), 1);
    EXPECT_EQ(list->GetColumnWidth(0), list->GetClientSize().x);
    m_frame->SetSize(wxSize(600, 700));
    m_frame->Layout();
    // Equal widths alone could hold before the new layout has reached the list, so the wait also
    // asks for more than 150, the width the list is created with. The result of the wait is not
    // looked at; the two checks after it decide.
    RunUntil([&] { return list->GetColumnWidth(0) == list->GetClientSize().x && list->GetClientSize().x > 150; });
    EXPECT_EQ(list->GetColumnWidth(0), list->GetClientSize().x);
    EXPECT_GT(list->GetClientSize().x, 150);
}
}  // namespace
