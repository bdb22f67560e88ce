#include "Src/Seams.h"

SShellSeams& SShellSeams::S_Get()
{
    static SShellSeams s_seams;
    return s_seams;
}
