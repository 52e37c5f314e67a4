// Skiff is built with hidden symbols; what carries SKIFF_API is its interface.
#pragma once

#define SKIFF_API __attribute__((visibility("default")))
