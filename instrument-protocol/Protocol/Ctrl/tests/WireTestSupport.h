#pragma once

// The harness moved beside the other protocol test support; this name stays
// for the tests that still include it from here.
#include "instrument-protocol/Protocol/testsupport/WireTestSupport.h"
