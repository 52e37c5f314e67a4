// The MFC collection classes: arrays, lists and maps.
#pragma once

#include <base/Array.h>
#include <base/List.h>
#include <base/Map.h>
#include <base/Object.h>
