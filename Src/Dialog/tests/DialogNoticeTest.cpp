/*
 * Checks how the notice box lays out its text. The tests build the box without a parent, lay it
 * out by hand and never show it, then compare the positions and sizes of the static texts inside
 * its scrolling text area. One test looks at tabbed lines set as columns, the other at the height
 * limit and at when the area scrolls. Labels are looked up by their exact text, so a change in how
 * the message is split into labels shows up as a missing label.
 */
#include "Src/Dialog/DialogNotice.h"

#include "Src/Dialog/tests/DialogTestSupport.h"

#include <wx/scrolwin.h>
#include <wx/stattext.h>

namespace
{
// The labels of the box's text, in the order they were made.
std::vector<wxStaticText*> NoticeLabels(const CDialogNotice& box)
{
    // The children come in creation order, and the cast skips windows that are not static text.
    std::vector<wxStaticText*> labels;
    for (wxWindow* child : box.GetTextArea()->GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child))
            labels.push_back(label);
    return labels;
}

// Finds a label by its whole text; the first match wins. A missing one fails the test but still
// returns null, so a caller must assert before it dereferences the result.
wxStaticText* NoticeLabel(const CDialogNotice& box, const wxString& text)
{
    for (wxStaticText* label : NoticeLabels(box))
        if (label->GetLabelText() == text)
            return label;
    ADD_FAILURE() << "no label " << text;
    return nullptr;
}

// The box goes first because the text area gets its size from the box's layout; the second call
// then places the labels within that size.
void LayOut(CDialogNotice& box)
{
    box.Layout();
    box.GetTextArea()->Layout();
}

// The area has something to scroll when its content is taller than the part that can be seen.
bool Scrolls(const CDialogNotice& box)
{
    return box.GetTextArea()->GetVirtualSize().y > box.GetTextArea()->GetClientSize().y;
}

TEST(DialogNotice, TabbedLinesStandInAlignedColumnsWhateverTheirTabCount)
{
    // The tab counts were made for another font: a long name with few tabs, short names with many.
    const wxString message = "Version 1.0 [Linux].\n\nSupported Products (OS Versions):\n\n"
                             "Product\t\t\t\tMinimum\n"
                             " Tavlo Quenta Workstation Extended\t\t v1.00\n"
                             " Tavlo Q\t\t\t\t\t v12.50\n"
                             " Tavlo Vorta 4\t\t\t v3.10\n";
    CDialogNotice box(nullptr, message, "About");
    LayOut(box);
    EXPECT_EQ(box.GetMessage(), message);
    EXPECT_EQ(box.GetTitle(), "About");
    // The lines ahead of the table form one label. Of the two line breaks before "Product", one
    // stays in the label and the other only separates it from the table.
    ASSERT_NE(NoticeLabel(box, "Version 1.0 [Linux].\n\nSupported Products (OS Versions):\n"), nullptr);

    const wxString names[] = {"Product", "Tavlo Quenta Workstation Extended", "Tavlo Q", "Tavlo Vorta 4"};
    const wxString versions[] = {"Minimum", "v1.00", "v12.50", "v3.10"};
    int widest = 0;
    for (const wxString& name : names)
    {
        const wxStaticText* label = NoticeLabel(box, name);
        ASSERT_NE(label, nullptr);
        // The first pass compares "Product" with itself after asserting that it exists, so later
        // passes can dereference the lookup of names[0].
        EXPECT_EQ(label->GetPosition().x, NoticeLabel(box, names[0])->GetPosition().x) << name;
        widest = std::max(widest, label->GetRect().GetRight());
    }
    const int column = NoticeLabel(box, versions[0])->GetPosition().x;
    // The second column has to start to the right of the longest name, or that name would run into
    // its version.
    EXPECT_GT(column, widest);
    for (size_t row = 0; row < std::size(versions); ++row)
    {
        const wxStaticText* label = NoticeLabel(box, versions[row]);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetPosition().x, column) << versions[row];
        // Each version stands on its product's line.
        EXPECT_EQ(label->GetPosition().y, NoticeLabel(box, names[row])->GetPosition().y) << versions[row];
    }
}

TEST(DialogNotice, FitsASmallScreenAndScrollsOnlyATallText)
{
    wxString longParagraph;
    // This makes 20 times 45 characters, 900 in one line, which has to wrap but should still fit
    // without scrolling.
    for (int i = 0; i < 20; ++i)
        longParagraph += "permission to use copy modify and distribute ";
    wxString manyLines;
    for (int i = 0; i < 300; ++i)
        manyLines += wxString::Format("line %d\n", i);
    const struct
    {
        const char* name;
        wxString message;
        bool scrolls;
    } cases[] = {
        {"a few lines", "First line.\nSecond line.\n", false},
        {"one long paragraph", longParagraph, false},
        {"hundreds of lines", manyLines, true},
        {"a long paragraph among many lines", "Head\n\n\n" + longParagraph + "\n" + manyLines, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDialogNotice box(nullptr, c.message, "Notice");
        LayOut(box);
        // Room for the title bar and a desktop panel on a screen 700 pixels high.
        EXPECT_LE(box.GetSize().y, 700 - 80);
        EXPECT_EQ(Scrolls(box), c.scrolls);
        // Plain text wraps at the box's text width.
        for (const wxStaticText* label : NoticeLabels(box))
            EXPECT_LE(label->GetSize().x, box.FromDIP(CDialogNotice::kTextWidth));
        // The client width leaves out a vertical scroll bar, so this also shows that the bar does
        // not cover the first label.
        EXPECT_GE(box.GetTextArea()->GetClientSize().x, NoticeLabels(box).front()->GetSize().x);
    }
}
}  // namespace
