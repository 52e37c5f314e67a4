// CCodexApp: the library object that lives while the library is loaded.
#pragma once

#include "ZipPackage.h"

class CCodexApp {
 public:
  // The package object of the package functions that take no handle; destroying it at
  // unload closes an open package as CloseZip does.
  CZipPackage m_zipPackage;
};

// The one library object.
CCodexApp& TheCodexApp();
