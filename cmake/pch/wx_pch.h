// The one precompiled header shared by every wxWidgets-based target.
#pragma once

#include <wx/wx.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/dir.h>
#include <wx/stdpaths.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/wfstream.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>
