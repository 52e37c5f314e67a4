// CBeaconCtrl, the broadcast control: a page chooses the camera (or the screen) and the
// microphone, a profile, an archive file and a publishing point, starts the encoder (each set-up
// step reported as an EncodeStatus event), reads the address viewers watch at, injects script
// commands into the stream and fetches texts. Everything runs on the page's thread.
//
// What a page may make it do: the camera, microphone or screen open only after the user allowed
// the page's origin once (the answer is kept in the user's registry); the archive is written only
// below the temporary folder or the user's video folder; downloaded names stay plain names in the
// work folder; texts are fetched only from the page's own origin.
#pragma once

#include <beacon/MediaEncoder.h>

#include <com/OleControl.h>

#include <base/CString.h>

class CBeaconCtrl : public COleControl {
 public:
  CBeaconCtrl();
  ~CBeaconCtrl() override;
  static CDispatchTarget* Create() { return new CBeaconCtrl; }
  DECLARE_DISPATCH_MAP()

  // ---- dispatch members, in the order of their ids ----
  CString GetSavePath();
  void SetSavePath(LPCTSTR szPath);
  BOOL StartEncoder();
  BOOL SetMediaProfilePath(LPCTSTR szProfilePath);
  void StopEncoder();
  BOOL SendScript(LPCTSTR szType, LPCTSTR szScript);
  CString GetOutURL();
  long GetVersion();
  CString RunURL(LPCTSTR szURL);
  long SetMMSServer(LPCTSTR szName, LPCTSTR szNode, LPCTSTR szUID, LPCTSTR szPWD, LPCTSTR szTemplate,
                    BOOL bAutoDel);
  long SetMMSServerString(LPCTSTR szString);
  long GetVideoDeviceCount();
  CString GetVideoDeviceName(short nIndex);
  long GetAudioDeviceCount();
  CString GetAudioDeviceName(short nIndex);
  void SetAudioDeviceName(LPCTSTR szName);
  void SetVideoDeviceName(LPCTSTR szName);

  // Fires EncodeStatus with the formatted text, then dispatches the thread's waiting messages.
  void FireEncodeStatus(const char* szFormat, ...);
  // Fetches address into the work folder (force: again when it is there); the local path in
  // strLocalPath. FALSE after the failure's message box.
  BOOL DownloadFile(const CString& strAddress, CString& strLocalPath, BOOL bForce);
  // The body of an http(s) address, up to 8192 bytes; "" when it cannot be opened.
  CString FetchText(const CString& strAddress);

  CString GetWorkFolder() const { return m_strWorkFolder; }
  beacon::CMediaEncoder& Encoder() { return m_encoder; }

  void OnDraw(CDC* dc, const CRect& bounds, const CRect& invalid) override;
  void DoPropExchange(CPropExchange* px) override;
  HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;

 protected:
  void OnDestroy() override;
  void OnTimer(UINT_PTR id) override;

 private:
  // The step's failure: clears the starting flag, fires its text, shows its message box.
  BOOL FailStep(const char* szWhat);
  // "[source]" when the source is enabled, else "[无]".
  void FireSourceName(int bEnabled, const CString& strSource);
  // TRUE when the page's origin may open the camera, microphone or screen (asks once).
  BOOL MediaAllowed();
  // The page's origin ("" outside a browser).
  CString PageOrigin();
  void EnsureDevices();

  beacon::CMediaEncoder m_encoder;
  int m_bStarting = 0;
  int m_bRunning = 0;
  CString m_strTempFolder;
  CString m_strWorkFolder;
};
