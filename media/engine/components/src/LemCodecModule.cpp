// The server library of the two codec components.
#include "LemCodecObjects.h"

SUITE_SERVER_LIBRARY_EXPORTS()
