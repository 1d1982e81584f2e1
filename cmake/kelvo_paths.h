// Where a test, benchmark or fuzzer finds this checkout's data, assets and
// programs. The paths are defined in one small file made for each program,
// so that no other object holds a path of the checkout and a compiler
// cache can share them between clones.
#pragma once

namespace kelvo_paths
{
extern const char *const testDataDir;
extern const char *const assetDir;
extern const char *const sourceDir;
extern const char *const scriptDir;
extern const char *const kelvoProgram;
extern const char *const drovenelProgram;
}

#define KELVO_TEST_DATA_DIR kelvo_paths::testDataDir
#define KELVO_ASSET_DIR kelvo_paths::assetDir
#define KELVO_SOURCE_DIR kelvo_paths::sourceDir
#define KELVO_SCRIPT_DIR kelvo_paths::scriptDir
#define KELVO_PROGRAM kelvo_paths::kelvoProgram
#define DROVENEL_PROGRAM kelvo_paths::drovenelProgram
