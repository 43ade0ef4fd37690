// The EXITINFO.BBS binary caller record. (placeholder)
#include "kit_globals.h"

bool read_exitinfo() { return false; }
void write_exitinfo() {}
