// The build stamp the program and both of its modules carry: a digest of the
// program's own libraries, whose symbols the modules use. The program loads
// only modules that carry its own (ProgramModules.h).
#include "QuillmarshBuildStamp.h"

extern "C" __attribute__((visibility("default"), used)) const char quillmarsh_build_stamp[] = QM_BUILD_STAMP;
