#pragma once

// Every message class of the file-transfer protocol.
#include "instrument-protocol/Protocol/FileTransfer/ContentMsgs.h"
#include "instrument-protocol/Protocol/FileTransfer/DependencyMsgs.h"
#include "instrument-protocol/Protocol/FileTransfer/EraseMsgs.h"
#include "instrument-protocol/Protocol/FileTransfer/FileOpMsgs.h"
#include "instrument-protocol/Protocol/FileTransfer/PartitionMsgs.h"
