; The suite's setup program. CMake builds it with makensis (setup/CMakeLists.txt) and passes:
;   VERSION    the suite's version (common/version.h), e.g. 1.0.0
;   DIST       the folder of the built programs, default files and help file
;   SETUPSTEP  setup's own steps (setup/win32/setupstep.cpp; never installed)
;   OUTFILE    the setup program to write
;   PANEL      the control panel program, when it is built
;
; 64-bit: the programs are 64-bit, a 32-bit setup would see the system directory and the
; registry through the 32-bit redirection, and a 64-bit setup is what Wine here runs.
;
; Run over an installed suite of the same or an older version it repairs or upgrades in place:
; it ends the running suite first and starts it again afterwards. Exit codes, silent (/S) or not:
;   0     done
;   1     cancelled by the person
;   2     failed (the log says which step)
;   3     refused: a newer version is installed, it is installed in another folder than /D=
;         names, or a program of the suite could not be ended
;   3010  done; RingDeck still runs for another person signed in, whose old programs are
;         removed when Windows restarts
; What it did goes to setup.log in the "Orvanel RingDeck" folder of ProgramData.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include LogicLib.nsh
!include WordFunc.nsh

!define PRODUCT "Orvanel RingDeck"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvanelRingDeck"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SETTINGS "$SYSDIR\OrvanelRingDeck.pref"
!define ENGINE_CLASS "RingDeck Engine"
!define HELPER_CLASS "RingDeck Helper"
!define PANEL_CLASS "TShuttleControlForm"
!define WM_QUIT 0x12
!define WM_CLOSE 0x10

!define EXIT_CANCELLED 1
!define EXIT_FAILED 2
!define EXIT_REFUSED 3
!define EXIT_RESTART 3010

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "Orvanel"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (C) Orvanel"

Var Installed      ; version installed before this run, empty when none
Var InstalledDir
Var Silent         ; "/S" in a silent run, for the steps this setup runs
Var LogFile        ; handle of this run's log in the temporary folder
Var Failed         ; 1 when a step after placing the programs failed

Page directory SkipDirectoryOnUpgrade
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; A line in the details and in the log.
!macro Log TEXT
  DetailPrint "${TEXT}"
  FileWrite $LogFile "${TEXT}$\r$\n"
!macroend

!macro StartRun WHAT
  SetRegView 64
  SetShellVarContext all
  InitPluginsDir
  File "/oname=$PLUGINSDIR\setupstep.exe" "${SETUPSTEP}"
  FileOpen $LogFile "$PLUGINSDIR\setup.log" w
  StrCpy $Silent ""
  ${If} ${Silent}
    StrCpy $Silent "/S"
  ${EndIf}
  !insertmacro Log "${PRODUCT} ${VERSION} ${WHAT} $Silent"
!macroend

; Closes this run's log and appends it to setup.log in ProgramData, where administrators look.
!macro PublishLog
  FileClose $LogFile
  ExecWait '"$PLUGINSDIR\setupstep.exe" log "$PLUGINSDIR\setup.log" "$APPDATA\${PRODUCT}"'
!macroend

; Ends the run with the exit code, saying why in a box (none in a silent run) and in the log.
!macro Stop CODE TEXT
  !insertmacro Log "${TEXT}"
  MessageBox MB_OK|MB_ICONSTOP "${TEXT}" /SD IDOK
  SetErrorLevel ${CODE}
  Abort "${TEXT}"
!macroend

; Waits while a top-level window of the class (or title) exists, at most about 5 s.
!macro WaitWhileWindow CLASS TITLE
  Push $R0
  Push $R1
  StrCpy $R1 0
  ${Do}
    FindWindow $R0 "${CLASS}" "${TITLE}"
    ${If} $R0 = 0
    ${OrIf} $R1 >= 50
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $R1 $R1 + 1
  ${Loop}
  Pop $R1
  Pop $R0
!macroend

; Waits until a top-level window of the class exists, at most about 10 s.
!macro WaitForWindow CLASS
  Push $R0
  Push $R1
  StrCpy $R1 0
  ${Do}
    FindWindow $R0 "${CLASS}"
    ${If} $R0 <> 0
    ${OrIf} $R1 >= 100
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $R1 $R1 + 1
  ${Loop}
  Pop $R1
  Pop $R0
!macroend

; Ends the running suite before its programs are replaced or removed, each program the way
; that leaves nothing behind: the control panel asked to close (see setup/panel_close.h), the
; help viewer closed, the helper and every engine ended by the engine's own "-remove", which
; stops each engine so that it lets go of every key it holds, also those of other people
; signed in to this computer (through its stop request).
!macro EndSuite ENGINE
  ${Do}
    ExecWait '"$PLUGINSDIR\setupstep.exe" close-panel $Silent' $0
    ${If} $0 = 0
      ${Break}
    ${EndIf}
    ${If} ${Silent}
      !insertmacro Stop ${EXIT_REFUSED} "The RingDeck control panel could not be ended."
    ${EndIf}
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "The RingDeck control panel is still open.$\r$\nClose it (keep or drop your changes there), then choose Retry." IDRETRY`
      !insertmacro Stop ${EXIT_CANCELLED} "Cancelled: the RingDeck control panel stays open."
    ${EndIf}
  ${Loop}

  ; A help viewer showing the help file holds it open; it closes without a question.
  StrCpy $1 0
  ${Do}
    FindWindow $0 "HH Parent" "RingDeck Help"
    ${If} $0 = 0
    ${OrIf} $1 >= 20
      ${Break}
    ${EndIf}
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    Sleep 100
    IntOp $1 $1 + 1
  ${Loop}

  ${If} ${FileExists} "${ENGINE}"
    ClearErrors
    ExecWait '"${ENGINE}" -remove /S' $0
    ${If} ${Errors}
      !insertmacro Log "The engine could not be run to end RingDeck."
    ${ElseIf} $0 = 2
      !insertmacro Log "A RingDeck engine could not be ended, here or for another person signed in."
    ${ElseIf} $0 <> 0
      !insertmacro Log "The engine's start at logon could not be removed (code $0)."
    ${EndIf}
  ${EndIf}
  ; "-remove" has waited for the engine; the helper ends on a posted message.
  !insertmacro WaitWhileWindow "${HELPER_CLASS}" ""
  FindWindow $0 "${ENGINE_CLASS}"
  FindWindow $1 "${HELPER_CLASS}"
  FindWindow $2 "${PANEL_CLASS}"
  ${If} $0 <> 0
  ${OrIf} $1 <> 0
  ${OrIf} $2 <> 0
    !insertmacro Stop ${EXIT_REFUSED} "RingDeck is still running and could not be ended.$\r$\nEnd it, or restart Windows, and run the setup again."
  ${EndIf}
  !insertmacro Log "RingDeck is not running in this session."
!macroend

; Puts a program in place. One still running for another person (whose engine could not be
; ended) cannot be overwritten but can be moved aside: the new one goes in now, and the old one
; is removed when Windows restarts.
!macro PlaceFile SOURCE NAME
  ClearErrors
  Delete "$INSTDIR\${NAME}"
  ${If} ${Errors}
    GetTempFileName $R9 "$INSTDIR"
    Delete $R9
    Rename "$INSTDIR\${NAME}" $R9
    Delete /REBOOTOK $R9
    !insertmacro Log "${NAME} is in use; the old file is removed when Windows restarts."
  ${EndIf}
  ClearErrors
  File "/oname=$INSTDIR\${NAME}" "${SOURCE}"
  ${If} ${Errors}
    !insertmacro Stop ${EXIT_FAILED} "${NAME} could not be written."
  ${EndIf}
!macroend

Function .onInit
  !insertmacro StartRun "setup"
  ReadRegStr $Installed HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ReadRegStr $InstalledDir HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $Installed != ""
    ${VersionCompare} $Installed ${VERSION} $0
    ${If} $0 = 1
      StrCpy $0 "${PRODUCT} $Installed is installed, which is newer than this setup (${VERSION}).$\r$\nTo go back to ${VERSION}, uninstall $Installed first; your settings are kept."
    ${ElseIf} $InstalledDir != ""
    ${AndIf} $INSTDIR != $InstalledDir
      ; /D= named another folder than the one it is installed in.
      StrCpy $0 "${PRODUCT} is installed in $InstalledDir.$\r$\nTo install it into another folder, uninstall it first; your settings are kept."
    ${Else}
      StrCpy $0 ""
    ${EndIf}
    ${If} $0 != ""
      !insertmacro Log "Refused: $0"
      MessageBox MB_OK|MB_ICONSTOP "$0" /SD IDOK
      SetErrorLevel ${EXIT_REFUSED}
      !insertmacro PublishLog
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; An upgrade or repair goes into the folder the suite is installed in.
Function SkipDirectoryOnUpgrade
  ${If} $Installed != ""
    Abort
  ${EndIf}
FunctionEnd

Function .onUserAbort
  !insertmacro Log "Cancelled by the person."
  !insertmacro PublishLog
FunctionEnd

Function .onInstFailed
  !insertmacro PublishLog
FunctionEnd

Function .onInstSuccess
  ${If} $Failed = 1
    SetErrorLevel ${EXIT_FAILED}
  ${ElseIf} ${RebootFlag}
    MessageBox MB_OK|MB_ICONINFORMATION "RingDeck still runs for another person signed in to this computer. Their programs are replaced when they next sign in; the old files are removed when Windows restarts." /SD IDOK
    SetErrorLevel ${EXIT_RESTART}
  ${EndIf}
  !insertmacro Log "Done."
  !insertmacro PublishLog
FunctionEnd

Section "Install"
  ${If} $Installed == ""
    !insertmacro Log "Installing into $INSTDIR."
  ${ElseIf} $Installed == ${VERSION}
    !insertmacro Log "Repairing ${VERSION} in $INSTDIR."
  ${Else}
    !insertmacro Log "Upgrading $Installed to ${VERSION} in $INSTDIR."
  ${EndIf}
  SetOutPath "$PLUGINSDIR\prep"
  File "${DIST}/setupprep.exe"
  File "${DIST}/OrvanelRingDeck.pref2k"
  File "${DIST}/OrvanelRingDeck.pref98"
  File "/oname=$PLUGINSDIR\RingDeckEngine.exe" "${DIST}/RingDeckEngine.exe"

  ; This version's "-remove" ends whatever version runs.
  !insertmacro EndSuite "$PLUGINSDIR\RingDeckEngine.exe"

  ; setupprep makes or completes the settings file from the default files beside it (a damaged
  ; one is kept aside, never destroyed). When it fails, its message box has said why (none in a
  ; silent run), and no program has been placed yet.
  !insertmacro Log "Preparing the settings file."
  ClearErrors
  ExecWait '"$PLUGINSDIR\prep\setupprep.exe" $Silent' $0
  ${If} ${Errors}
  ${OrIf} $0 <> 0
    SetOutPath "$TEMP"
    !insertmacro Stop ${EXIT_FAILED} "The settings file could not be prepared (setupprep: $0)."
  ${EndIf}

  ; Programs that start at every logon for every person: whatever folder was chosen, only
  ; administrators may change them, as under Program Files (a folder at a drive root would
  ; otherwise let every user replace them).
  CreateDirectory "$INSTDIR"
  ExecWait '"$PLUGINSDIR\setupstep.exe" secure "$INSTDIR"' $0
  ${If} $0 <> 0
    SetOutPath "$TEMP"
    !insertmacro Stop ${EXIT_FAILED} "The rights of $INSTDIR could not be set (setupstep: $0)."
  ${EndIf}

  SetOutPath "$INSTDIR"
  !insertmacro Log "Placing the programs."
  !insertmacro PlaceFile "${DIST}/RingDeckEngine.exe" "RingDeckEngine.exe"
  !insertmacro PlaceFile "${DIST}/RingDeck Helper.exe" "RingDeck Helper.exe"
!ifdef PANEL
  !insertmacro PlaceFile "${PANEL}" "Orvanel RingDeck.exe"
!endif
  !insertmacro PlaceFile "${DIST}/setupprep.exe" "setupprep.exe"
  !insertmacro PlaceFile "${DIST}/OrvanelRingDeck.pref2k" "OrvanelRingDeck.pref2k"
  !insertmacro PlaceFile "${DIST}/OrvanelRingDeck.pref98" "OrvanelRingDeck.pref98"
  !insertmacro PlaceFile "${DIST}/shuttle.chm" "shuttle.chm"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The settings file in the system directory is the machine's, administrators' alone: each
  ; person's programs work on a file of their own, made from it the first time. An earlier
  ; installation let Users (by its well-known SID) change it, so that one person could change what
  ; another's keyboard types: that grant goes.
  DetailPrint "Keeping the machine's settings to administrators"
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "${SETTINGS}" /remove:g *S-1-5-32-545'
  Pop $0

  ; The engine registers itself to start at every logon and starts now, as the person logged
  ; on; the helper needs its window to show the engine's state.
  !insertmacro Log "Starting the engine."
  ClearErrors
  ExecWait '"$INSTDIR\RingDeckEngine.exe" -install /S' $0
  ${If} ${Errors}
  ${OrIf} $0 = 1
    !insertmacro Log "The engine could not be registered to start at logon (code $0)."
    StrCpy $Failed 1
  ${ElseIf} $0 = 2
    !insertmacro Log "The engine could not be started now; it starts at the next logon."
  ${Else}
    !insertmacro WaitForWindow "${ENGINE_CLASS}"
  ${EndIf}

  ; The helper starts at every logon, and now through the desktop's shell, so that it runs with
  ; the rights of the person logged on, not this setup's. Without a desktop shell to ask (a
  ; deployment in a session without one) it is started from here.
  !insertmacro Log "Starting the tray icon."
  WriteRegStr HKLM "${RUN_KEY}" "RingDeck Helper" '"$INSTDIR\RingDeck Helper.exe"'
  ClearErrors
  ExecWait '"$PLUGINSDIR\setupstep.exe" start "$INSTDIR\RingDeck Helper.exe"' $0
  ${If} ${Errors}
  ${OrIf} $0 <> 0
    Exec '"$INSTDIR\RingDeck Helper.exe"'
  ${EndIf}

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
!ifdef PANEL
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Orvanel RingDeck.lnk" "$INSTDIR\Orvanel RingDeck.exe"
!endif
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\RingDeck Help.lnk" "$INSTDIR\shuttle.chm"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Orvanel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\RingDeck Helper.exe",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  !insertmacro StartRun "uninstall"
FunctionEnd

Function un.onUserAbort
  !insertmacro Log "Cancelled by the person."
  !insertmacro PublishLog
FunctionEnd

Function un.onUninstFailed
  !insertmacro PublishLog
FunctionEnd

Function un.onUninstSuccess
  ${If} ${RebootFlag}
    MessageBox MB_OK|MB_ICONINFORMATION "RingDeck still runs for another person signed in to this computer. What is left of it is removed when Windows restarts." /SD IDOK
    SetErrorLevel ${EXIT_RESTART}
  ${EndIf}
  !insertmacro Log "Done."
  !insertmacro PublishLog
FunctionEnd

Section "Uninstall"
  !insertmacro Log "Removing ${PRODUCT} from $INSTDIR."
  !insertmacro EndSuite "$INSTDIR\RingDeckEngine.exe"
  DeleteRegValue HKLM "${RUN_KEY}" "RingDeck Helper"

  ; What another person's running programs hold goes at the next restart.
  Delete /REBOOTOK "$INSTDIR\RingDeckEngine.exe"
  Delete /REBOOTOK "$INSTDIR\RingDeck Helper.exe"
  Delete /REBOOTOK "$INSTDIR\Orvanel RingDeck.exe"
  Delete "$INSTDIR\setupprep.exe"
  Delete "$INSTDIR\OrvanelRingDeck.pref2k"
  Delete "$INSTDIR\OrvanelRingDeck.pref98"
  Delete /REBOOTOK "$INSTDIR\shuttle.chm"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}\Orvanel RingDeck.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\RingDeck Help.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The settings files stay: they hold the people's sets.
SectionEnd
