# Read by ctest after the test list of test_e2e is known (TEST_INCLUDE_FILES): the whole-program tests
# get their cost up front, so the long ones start first and a parallel run does not end on one of
# them, and the tests that read a shared run (E2eRun.h) wait for the test that makes it.

# Seconds each took in a two-core run (ctest -j2) on the sample data; tests not named cost little.
set(_qv_e2e_costs
  "LoadRun.TheTitleLoadsThePickedSaveAndTheGameResumesWhereItWasSaved=180"
  "WorldMapRun.ANewGameReachesTheWorldMapUsesTheCampMenuAndLeapsToAnArea=520"
  "SettingsRun.TheTitleOpensTheSettingsAndAStoredDisplayModeReachesTheFile=100"
  "HelpRun.TheCampMenusLibraryShowsPlayDataThenHelpsFirstPageWithItsPicture=200"
  "TitleRun.OnlyAJapaneseOrChinesePlayerWithAControllerIsAskedAboutTheButtons=110"
  "TitleRun.TheSharedRunEndsBeforeItsFrameLimit=85"
  "EventRun.ANewGamePlaysTheOpeningEventsWithThePlayersKeysThenEntersTheCaveFromTheWorldMap=600"
  "ScenePictureRun.TheOpeningEventShowsItsBackgroundsAndTheAnimatedStillOverTheSecond=45"
  "MovieProgram.TheSampleMovieShowsFullScreenAndEnds=50"
  "LogoProgram.TheLogosPlayInOrderAfterTheSaveCheck=42"
  "BootProgram.ADamagedArchiveShowsTheReadingErrorAndThePlayerCanQuit=37"
  "ProgramScriptModel.TheSampleScriptShowsItsModelInTheMiddleOfThePicture=30"
  "ProgramScene.TheSampleSceneMovesItsSquareAcrossTheScreen=29"
  "BattleRun.TheSampleBattleIsFoughtToVictoryThroughTheTurns=250"
  "BattleRun.HeroTwoDecidesItsFormFromTheSkillListAndTransforms=100"
  "BattleVenomRun.APoisonedHeroTurnsTheCameraTakesItsSpecialFormAndGetsItsRecordBack=70"
  "BattleRun.HeroOneStartsTheFeverOnTheCrystalAndThePartysDefencesRunItDry=300"
  "BattleAssistRun.AChargedBlowCallsItsPartnerIntoTheCutInAndLandsWithItsDamageNumbers=150"
  "GameOverRun.ALostBattleShowsTheGameOverPictureAndADecideGoesToTheTitle=105"
  "Program.AFirstStartFillsTheLanguageSettingsOfTheRegion=25"
  "DungeonResumeRun.ASaveInsideDungeonOneOpensTheSampleDungeonWithItsMarkers=150"
  "DungeonResumeRun.AGameSavedBeforeTheClimbableFaceResumesThereAndTheLeaderClimbsOntoTheLedge=40"
  "DungeonResumeRun.AGameSavedUnderTheRaisedFaceResumesThereAndTheLeaderJumpsToItAndClimbsOver=40"
  "DungeonMapRun.TheCornerMapAndTheFullMapShowThenTheCampMenuHealsTheHurtHero=100"
  "FigureMotionRun.AHeroWalkingThroughTheCaveShowsTwoPosesAndSwingsItsStaffWhole=85"
  "FigureMotionBattle.AHeroStrikingSwingsItsSword=90"
  "ShopRun.TheKeyGuideOpensTheMenuAndTwoItemsBoughtAtTheMerchantAreInTheSave=150"
  "LostBattleRun.TheCaveLordsBattleLostShowsTheGameOverAndADecideGoesToTheTitle=100"
  "FieldBattleRun.TheStorytellerTeachesTheWedgeWhichThePartyStandsInForTheCavesBattle=110"
  "MissionCounterRun.TheGuildsBoardTakesErrandOneAndTheSaveHoldsItAsTheActiveMission=150"
  "MissionCounterRun.TheLibrarianShowsHeroOnesPictureOnTheCharacterScreenThenThePlayData=105"
  "MissionCounterRun.ReportingErrandOneStampsItAndErrandTwoRunsOutUnderTheBanner=110"
  "BaseExtrasRun.ThePaintersSymbolOpensTheGalleryWhoseAnimationPlaysAndTheTrainerRunsClassChange=110"
  "DungeonResumeRun.TheExitPromptStartsOnNoAndItsYesLeavesTheCaveForTheWorldMap=50"
  "DungeonResumeRun.TheWarpCirclesAndTheRopeStandInTheCaveACircleWarpsAndTheNorthMarkerPointsToTheMouth=50"
  "DungeonResumeRun.QuittingWhileTheCaveLoadsShutsDownCleanly=40"
  "PlaythroughRun.ANewGameIsPlayedIntoTheCaveSavedAndLoadedBack=450"
  "PlaythroughRun.ANewGameReachesTheEndingThroughTheChapterEndAndTheWardenAndItsClearDataStartsTheNext=400"
  "CampMenuRun.ANewGamesCampEventOpensTheCampMenuWhoseLibraryOpensEveryScreen=450"
  "Program.RunsPacedFramesAndWritesTheLastAsAPicture=22"
  "SaveDialogRun.ScriptedButtonsSaveToSlot3AndTheSlotReadsBack=22"
  "SaveOverRun.SavingOverAFileAsksItsQuestionAndItsFirstAnswerSaves=150"
  "UnitPreviewRun.TheMonsterAndTheItemWindowShowTheirModelsAndAMissingFileIsOnlyLogged=33"
  "UnitPreviewRun.HeroOneIsShownWearingItsWeaponAndHeadPieceWhileTheSticksMove=31"
  "PortraitRun.TheSamplePortraitIsShownMovesAndTheRuntimeClosesAtExit=30"
  "PortraitEventRun.TheSpeakingPortraitOpensItsMouthInTheLongVowelAndShutsItInTheRest=90"
  "PortraitRun.AMissingPortraitIsLoggedByPathAndTheProgramGoesOn=20"
  "PortraitEventRun.ADamagedFaceIsRefusedAndTheEventGoesOnWithoutThePortrait=35"
  "DatabaseProgram.WithoutDataNoDatabaseIsMade=11"
  "SaveDialogRun.CancelSavesNothingAndAnUnknownModeIsRefused=11"
  "StartAndStop.StopSignalsEndTheProgramCleanlyFromAnyState=10"
  "MovieProgram.TheMovieIsHeardThroughTheGamesAudioOutput=9")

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
        # Software rendering on two loaded cores is slow; the runs are bounded by their frame limits,
        # so a long time-out only lets a slow run finish, it never hides a stuck one for ever. The
        # sanitizer builds' programs are several times slower (tests/CMakeLists.txt sets their figure).
        if(NOT DEFINED QV_E2E_TIMEOUT)
          set(QV_E2E_TIMEOUT 2400)
        endif()
        set_tests_properties("${_qv_test}" PROPERTIES COST "${CMAKE_MATCH_2}" TIMEOUT ${QV_E2E_TIMEOUT})
      endif()
    endif()
  endforeach()
  list(FIND _qv_e2e_title_flow "${_qv_test}" _qv_at)
  if(_qv_at EQUAL 0)
    set_tests_properties("${_qv_test}" PROPERTIES FIXTURES_SETUP qv_e2e_title_flow)
  elseif(_qv_at GREATER 0)
    set_tests_properties("${_qv_test}" PROPERTIES FIXTURES_REQUIRED "${test_e2e_FIXTURES};qv_e2e_title_flow")
  endif()
endforeach()
