// The conversion object "Alembic.Dicom" as its callers see it: the class, its dual interface
// IDicom and the type library that describes them. Strings are BSTRs; texts the object reads
// from them, and the texts it gives back, are the system's (GBK) converted at the edge.
//
// Slots after IDispatch, which are also the dispatch ids 1 to 12, in order. A "method" answers
// S_FALSE for a failure; a "property" (the get_ members) always answers S_OK and gives its
// outcome, negative codes included, in its last argument:
//   1  ToJPG(source, target, width)       S_FALSE: negative width, a file that does not open,
//                                          0 columns, a picture that could not be written
//   2  ZipFile(source, target)            one entry, the source's name; S_FALSE when not written
//   3  UnZipFile(zip, folder)             DoUnZip without its count; S_OK
//   4  ToJpeg(dicom, jpeg, width, info)   ToJpeg2 without a second picture; empties LastError
//   5  DoUnZip(zip, folder)               entries unpacked, or a negative code
//   6  MakePrivate(in, out)               1 for an anonymised copy written, 0 otherwise
//   7  LastError                          the last failure's text
//   8  ToJPG2(...)                        ToJpeg2 itself
//   9  ToJpeg2(dicom, jpeg, width, info, jpeg2, width2, info2)
//                                          0, or -1 (not opened), -10 (no pixel data),
//                                          -2 (0 columns), -3/-30 (no display parameters),
//                                          -4/-40 (first/second picture not written)
//  10  FileMD5(file)                      32 hexadecimal digits, or "" with LastError set
//  11  DicomSCU(xml), 12 DicomSCUStatus   the DICOM store and move tasks
#pragma once

#include <com/Dispatch.h>

#define ALEMBIC_PROGID "Alembic.Dicom.1"
#define ALEMBIC_PROGID_INDEPENDENT "Alembic.Dicom"

// {17D31660-2109-4A1F-9407-4FBEF7B3A2EB}
inline const CLSID CLSID_Dicom = {
    0x17D31660, 0x2109, 0x4A1F, {0x94, 0x07, 0x4F, 0xBE, 0xF7, 0xB3, 0xA2, 0xEB}};
// {4096F747-914F-4C43-973A-7160F3A3E581}, version 1.0
inline const GUID LIBID_ALEMBICLib = {
    0x4096F747, 0x914F, 0x4C43, {0x97, 0x3A, 0x71, 0x60, 0xF3, 0xA3, 0xE5, 0x81}};
// {0AAB7DD1-57F7-4656-9384-45318B2D2469}
inline const IID IID_IDicom = {0x0AAB7DD1, 0x57F7, 0x4656, {0x93, 0x84, 0x45, 0x31, 0x8B, 0x2D, 0x24, 0x69}};

struct IDicom : IDispatch {
  virtual HRESULT ToJPG(BSTR szSource, BSTR szTarget, LONG nWidth) = 0;
  virtual HRESULT ZipFile(BSTR szSource, BSTR szTarget) = 0;
  virtual HRESULT UnZipFile(BSTR szZipFile, BSTR szSaveDir) = 0;
  virtual HRESULT get_ToJpeg(BSTR szDicom, BSTR szJpeg, LONG nWidth, LONG nInfo, LONG* pVal) = 0;
  virtual HRESULT get_DoUnZip(BSTR szZipFile, BSTR szSaveDir, LONG* pVal) = 0;
  virtual HRESULT get_MakePrivate(BSTR szPathIn, BSTR szPathOut, LONG* pVal) = 0;
  virtual HRESULT get_LastError(BSTR* pVal) = 0;
  virtual HRESULT get_ToJPG2(BSTR szDicom, BSTR szJpeg, LONG nWidth, LONG nInfo, BSTR szJpeg2, LONG nWidth2,
                             LONG nInfo2, LONG* pVal) = 0;
  virtual HRESULT get_ToJpeg2(BSTR szDicom, BSTR szJpeg, LONG nWidth, LONG nInfo, BSTR szJpeg2, LONG nWidth2,
                              LONG nInfo2, LONG* pVal) = 0;
  virtual HRESULT get_FileMD5(BSTR szFile, BSTR* pVal) = 0;
  virtual HRESULT get_DicomSCU(BSTR szXml, BSTR* pVal) = 0;
  virtual HRESULT get_DicomSCUStatus(BSTR* pVal) = 0;
};
