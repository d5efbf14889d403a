# Read by ctest after the test list of test_e2e is known (TEST_INCLUDE_FILES): the whole-program tests
# get their cost up front, so the long ones start first and a parallel run does not end on one of
# them, and the tests that read a shared run (E2eRun.h) wait for the test that makes it.

# Seconds of CPU each took on the sample data (the longest first); tests not named cost little.
set(_qv_e2e_costs
  "TitleRun.TheSharedRunEndsBeforeItsFrameLimit=100"
  "LoadRun.TheTitleLoadsThePickedSaveAndTheGameResumesWhereItWasSaved=90"
  "MovieProgram.TheSampleMovieShowsFullScreenAndEnds=40"
  "LogoProgram.TheLogosPlayInOrderAfterTheSaveCheck=40"
  "TitleRun.OnlyAJapaneseOrChinesePlayerWithAControllerIsAskedAboutTheButtons=60"
  "ProgramScene.TheSampleSceneMovesItsSquareAcrossTheScreen=30"
  "MovieProgram.TheMovieIsHeardThroughTheGamesAudioOutput=30"
  "SaveDialogRun.ScriptedButtonsSaveToSlot3AndTheSlotReadsBack=25"
  "BootProgram.ADamagedArchiveShowsTheReadingErrorAndThePlayerCanQuit=20"
  "ProgramScriptModel.TheSampleScriptShowsItsModelInTheMiddleOfThePicture=20"
  "SaveDialogRun.CancelSavesNothingAndAnUnknownModeIsRefused=15"
  "Program.RunsPacedFramesAndWritesTheLastAsAPicture=15"
  "BootProgram.AMissingOrBrokenArchiveStopsTheBootWithOneLineNamingIt=10"
  "DatabaseProgram.WithoutDataNoDatabaseIsMade=10")

# The shared runs: the test that makes one, then the tests that read it.
set(_qv_e2e_title_flow
  "TitleRun.TheSharedRunEndsBeforeItsFrameLimit"
  "TitleRun.TheBootReachesTheTitleWhosePictureShowsTheBackgroundAndTheMenu"
  "TitleRun.TheMenuMovesWithTheButtonsAndItsEntriesAnswer"
  "BootProgram.TheSampleDataBootsStepByStepToTheTitle"
  "LogoProgram.OnePressSkipsTheCurrentLogoAndTheRest"
  "DatabaseProgram.TheSampleDatabaseIsReadyDuringStartUpAndReleasedAtTheEnd")

foreach(_qv_test IN LISTS test_e2e_TESTS)
  set_tests_properties("${_qv_test}" PROPERTIES ENVIRONMENT_MODIFICATION "QV_E2E_SHARED=set:1")
  foreach(_qv_cost IN LISTS _qv_e2e_costs)
    if(_qv_cost MATCHES "^(.*)=([0-9]+)$")
      if(CMAKE_MATCH_1 STREQUAL _qv_test)
        set_tests_properties("${_qv_test}" PROPERTIES COST "${CMAKE_MATCH_2}")
      endif()
    endif()
  endforeach()
  list(FIND _qv_e2e_title_flow "${_qv_test}" _qv_at)
  if(_qv_at EQUAL 0)
    set_tests_properties("${_qv_test}" PROPERTIES FIXTURES_SETUP qv_e2e_title_flow)
  elseif(_qv_at GREATER 0)
    set_tests_properties("${_qv_test}" PROPERTIES FIXTURES_REQUIRED qv_e2e_title_flow)
  endif()
endforeach()
