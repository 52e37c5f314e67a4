// Everything of the base layer in one include.
#pragma once

#include <base/AppProfile.h>
#include <base/CString.h>
#include <base/Clock.h>
#include <base/CodePage.h>
#include <base/Collections.h>
#include <base/Crt.h>
#include <base/Environment.h>
#include <base/Error.h>
#include <base/File.h>
#include <base/FileFind.h>
#include <base/FileHandle.h>
#include <base/FileSystem.h>
#include <base/Geometry.h>
#include <base/Library.h>
#include <base/Memory.h>
#include <base/NamedPipe.h>
#include <base/Object.h>
#include <base/Path.h>
#include <base/Process.h>
#include <base/Profile.h>
#include <base/Sync.h>
#include <base/Thread.h>
#include <base/Time.h>
#include <base/WinTypes.h>
