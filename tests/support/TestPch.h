// Precompiled for every test program: GoogleTest, gmock, the standard headers and the engine
// headers most tests include. A test still includes what it uses.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/CoreObject.h"
#include "Core/base/HashTab.h"
#include "Core/base/StringUtil.h"
#include "Core/da/da_Attribute.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
