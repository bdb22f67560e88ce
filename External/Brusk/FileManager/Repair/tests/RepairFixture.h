#pragma once

// Shared pieces of the repair tests: the connected model, sample files on
// disk, and answers to message boxes that keep what they asked.

#include "External/Brusk/Codec/Threaded/tests/DriverFixture.h"
#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/Product/Product.h"

#include <gtest/gtest.h>

#include <wx/msgdlg.h>
#include <wx/testing.h>

namespace RepairTests
{
using DriverFixture::RunFor;
using DriverFixture::RunUntil;
using DriverFixture::Settle;
using DriverFixture::STempDir;
using Brusk::FileManager::CLocalFileCollection;

enum class EModel
{
    kTakesGen4,  // a sample partition for "tsmp4" that converts "tsmp3" files
    kTakesGen3,  // a sample partition for "tsmp3" only
    kNoSamples,  // no sample partition at all
};

// Makes the model current for the life of the object.
class CModelScope
{
public:
    explicit CModelScope(EModel model)
    {
        if (model == EModel::kNoSamples)
            return;
        const uint32_t id = model == EModel::kTakesGen4 ? 56 : 43;
        EXPECT_EQ(Brusk::Product::Set(Brusk::Product::SCaps{id, 200, 200, 0, 0}), 0);
    }
    ~CModelScope() { Brusk::Product::g_product.Dispose(); }
};

const Brusk::Codec::SCodec kGen3{Pellix::TavloSmp::kFormat_3, Pellix::TavloSmp::kSubFormat_Normal,
                                     Pellix::TavloSmp::kMetric_Freescale, 0};

// A small third-generation sample file, which a kTakesGen4 model converts.
inline wxString WriteGen3(const STempDir& dir, const wxString& name)
{
    const wxString path = dir.File(name + wxS(".tsmp3"));
    DriverFixture::WriteSampleFile(path, kGen3, 1, {{1, 400}});
    return path;
}

inline CLocalFileCollection Files(std::initializer_list<wxString> paths)
{
    CLocalFileCollection files;
    for (const wxString& path : paths)
        files.Add(path);
    return files;
}

// Answers one message box and keeps its text and caption.
class CAnswer : public wxExpectModalBase<wxMessageDialog, CAnswer>
{
public:
    CAnswer(int id, wxString* text, wxString* caption = nullptr) : m_id(id), m_text(text), m_caption(caption) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        *m_text = dialog->GetMessage();
        if (m_caption)
            *m_caption = dialog->GetTitle();
        return m_id;
    }

private:
    int m_id;
    wxString* m_text;
    wxString* m_caption;
};
}  // namespace RepairTests
