// Everything of the imaging layer: picture files (CxImage, CxMemFile), images to show and save
// (CDcmImage) and the image window (CDicomWnd).
#pragma once

#include <stratum/CxMemFile.h>
#include <stratum/CxImage.h>
#include <stratum/CDcmImage.h>
#include <stratum/CDicomWnd.h>
