// A Sound Library test whose panels live in a frame of their own: the frame
// goes first, once the loop is idle, and the library after it.
#pragma once

#include "External/Brusk/SoundLibrary/tests/SoundLibraryFixture.h"
#include "External/Brusk/USB/tests/EventLoop.h"

#include <wx/frame.h>
#include <wx/weakref.h>

namespace SoundLibraryTests
{
class CFramedFixture : public CSoundLibraryFixture
{
protected:
    void TearDown() override
    {
        if (m_frame)
            m_frame->Destroy();
        // A frame goes when the loop is idle; its panels read the library until then.
        UsbTestSupport::RunUntil([&] {
            wxTheApp->ProcessIdle();
            return !m_frame;
        });
        CSoundLibraryFixture::TearDown();
    }

    wxWeakRef<wxFrame> m_frame;
};
}  // namespace SoundLibraryTests
