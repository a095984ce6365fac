; The Windows installer of Vemora, made with makensis from the Windows build
; (packaging/windows/CMakeLists.txt passes BUILD_DEFINES and OUTFILE):
;   makensis -DBUILD_DEFINES=<build>/packaging/windows/build.nsh -DOUTFILE=<setup.exe> vemora.nsi
;
; It installs for all users (Program Files, HKLM; needs administrator rights)
; or for the current user alone (the user's own programs folder, HKCU), and
; offers both; /AllUsers and /CurrentUser choose on the command line, and /S
; installs silently, for all users when it may. An install over an older
; version replaces its files where they are; one over a newer version is
; refused (exit code 2 when silent). The uninstaller removes everything the
; installer made, and nothing else.

!include "${BUILD_DEFINES}" ; VERSION, PROGRAM, LICENSE_FILE, README_FILE, NOTICES_FILE, PUBLISHER, HOMEPAGE

Unicode true
; vemora.exe is a 64-bit program; a 64-bit installer also sees the 64-bit
; Program Files folder and registry as they are.
Target amd64-unicode
ManifestSupportedOS all
ManifestDPIAware true
SetCompressor /SOLID lzma
; A file that cannot be replaced (Vemora still running) stops the setup
; instead of leaving an install of two versions.
AllowSkipFiles off

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vemora"
!define SHORTCUT "$SMPROGRAMS\Vemora.lnk"
!define FOLDERID_UserProgramFiles {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB}

Name "Vemora"
OutFile "${OUTFILE}"
BrandingText "Vemora ${VERSION}"

; The file version wants four numbers; the project's version has two or three.
!searchparse /noerrors "${VERSION}" "" VERSION_MAJOR "." VERSION_MINOR "." VERSION_PATCH "." VERSION_TWEAK
!define /ifndef VERSION_MINOR 0
!define /ifndef VERSION_PATCH 0
!define /ifndef VERSION_TWEAK 0
VIProductVersion "${VERSION_MAJOR}.${VERSION_MINOR}.${VERSION_PATCH}.${VERSION_TWEAK}"
VIAddVersionKey /LANG=0 "ProductName" "Vemora"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "Vemora ${VERSION} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "MIT licence"

; Administrators are asked to elevate and may install for everyone; other
; users install for themselves. A previous install, found by its entry in the
; list of installed programs, decides the mode and the folder.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "Vemora"
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINST_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINST_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING

; An upgrade keeps the mode and folder of the install it replaces.
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipModeWhenInstalled
!insertmacro MULTIUSER_PAGE_INSTALLMODE
; The MIT licence asks nothing of the user who installs: shown, not agreed to.
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Vemora is free software under the MIT licence; the setup installs it as LICENSE.txt."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFolderWhenInstalled
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show how to start Vemora on a map"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Quits (exit code 2) when ROOT lists a newer Vemora than this one: going
; back a version is an uninstall and a fresh install, which the user decides.
!macro RefuseOverNewer ROOT
  ReadRegStr $0 ${ROOT} "${UNINST_KEY}" "DisplayVersion"
  ${If} $0 != ""
    ${VersionCompare} "$0" "${VERSION}" $1
    ${If} $1 == 1
      MessageBox MB_OK|MB_ICONSTOP "Vemora $0 is installed on this computer, which is newer than Vemora ${VERSION} of this setup.$\r$\n$\r$\nTo install Vemora ${VERSION}, first uninstall Vemora $0." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
!macroend

Function .onInit
  !insertmacro MULTIUSER_INIT
  !insertmacro RefuseOverNewer HKLM
  !insertmacro RefuseOverNewer HKCU
FunctionEnd

Function SkipModeWhenInstalled
  ReadRegStr $0 HKLM "${UNINST_KEY}" "InstallLocation"
  ReadRegStr $1 HKCU "${UNINST_KEY}" "InstallLocation"
  ${If} "$0$1" != ""
    Abort
  ${EndIf}
FunctionEnd

Function SkipFolderWhenInstalled
  ReadRegStr $0 SHCTX "${UNINST_KEY}" "InstallLocation"
  ${If} $0 != ""
    Abort
  ${EndIf}
FunctionEnd

Section "Vemora"
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "/oname=vemora.exe" "${PROGRAM}"
  File "/oname=LICENSE.txt" "${LICENSE_FILE}"
  File "/oname=README.txt" "${README_FILE}"
  File "/oname=THIRD-PARTY.txt" "${NOTICES_FILE}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The program reads Map.png from the folder it starts in: the entry starts
  ; it in the user's own folder, as a desktop's menu does (the shell expands
  ; the variable when it starts the program).
  StrCpy $OUTDIR "%USERPROFILE%"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\vemora.exe" "" "$INSTDIR\vemora.exe" 0 SW_SHOWNORMAL "" \
    "Pick points on a map picture and read them off in world coordinates"
  SetOutPath "$INSTDIR"

  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "Vemora"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINST_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\vemora.exe,0"
  WriteRegStr SHCTX "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINST_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr SHCTX "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  ; The install this uninstaller belongs to is the one in its own folder, and
  ; the one whose entry names that folder; one for all users needs
  ; administrator rights to remove. (MultiUser.nsh points $INSTDIR at the
  ; folder that its mode's entry names, which with installs in both modes
  ; may be the other one.)
  StrCpy $2 $INSTDIR
  !insertmacro MULTIUSER_UNINIT
  ReadRegStr $0 HKCU "${UNINST_KEY}" "InstallLocation"
  ReadRegStr $1 HKLM "${UNINST_KEY}" "InstallLocation"
  ${If} $0 == $2
    Call un.MultiUser.InstallMode.CurrentUser
  ${ElseIf} $1 == $2
    ${If} $MultiUser.Privileges != "Admin"
    ${AndIf} $MultiUser.Privileges != "Power"
      MessageBox MB_OK|MB_ICONSTOP "Vemora is installed for all users of this computer; removing it needs administrator rights." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    Call un.MultiUser.InstallMode.AllUsers
  ${EndIf}
  StrCpy $INSTDIR $2
FunctionEnd

Section "Uninstall"
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\vemora.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\THIRD-PARTY.txt"
  Delete "$INSTDIR\Uninstall.exe"
  ; Only when empty: what the user put there stays.
  RMDir "$INSTDIR"
  ; The setup made the user's own programs folder when it was not there yet.
  ${If} $MultiUser.InstallMode == "CurrentUser"
    GetKnownFolderPath $0 ${FOLDERID_UserProgramFiles}
    ${If} $0 == ""
      StrCpy $0 "$LOCALAPPDATA\Programs"
    ${EndIf}
    ${If} $INSTDIR == "$0\Vemora"
      RMDir "$0"
    ${EndIf}
  ${EndIf}
  DeleteRegKey SHCTX "${UNINST_KEY}"
SectionEnd
