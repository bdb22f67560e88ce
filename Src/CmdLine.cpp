/*
 * Turns the raw arguments into the plain flags of SConfig by way of wxCmdLineParser, and rebuilds
 * a short text of the flags in force, which the main window shows in its title.
 */
#include "Src/CmdLine.h"

#include <wx/cmdline.h>

void CCmdLine::Parse(SConfig* config)
{
    // The last row is the end mark the parser needs. The optional, repeatable parameter lets file
    // names pass without counting as errors.
    static const wxCmdLineEntryDesc kDesc[] = {
        {wxCMD_LINE_SWITCH, "a", "all", "show all partitions (even hidden / native / etc)", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_SWITCH, "g", "generic", "enable generic product support", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_SWITCH, "r", "rate", "enable transfer rate estimates", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_SWITCH, "m", "multiple", "enable multiple device selector (warning: experimental)", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_SWITCH, "x", "expert", "enable eXpert mode (-agr) (1337)", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_PARAM, nullptr, nullptr, "input file", wxCMD_LINE_VAL_STRING,
         wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE},
        {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
    };
    wxCmdLineParser parser(kDesc, m_argc, m_argv);
    // Start-up goes on whatever the parser thinks of the arguments.
    parser.Parse(true);
    const bool expert = parser.Found("x");
    // Expert mode switches on three flags but not `multiple`: "-x" gives "agr" and "-x -m" gives
    // "agrm". The x itself never appears in the text.
    config->all = parser.Found("a") || expert;
    config->generic = parser.Found("g") || expert;
    config->rate = parser.Found("r") || expert;
    config->multiple = parser.Found("m");
    config->flags = wxString::Format("%s%s%s%s", config->all ? "a" : "", config->generic ? "g" : "",
                                     config->rate ? "r" : "", config->multiple ? "m" : "");
}
