/*
 * Builds a fixed list of keyed, numbered strings from constant tables. Message names sit in one
 * array per family and their wordings in parallel arrays, one per language, so a position in the
 * array is what ties a name to its texts. systemTextDocument() walks the families language by
 * language, joins prefix, language code and name into a key, and numbers the records in the order
 * they are added. Reordering the tables or the loops therefore changes the ids, while changing a
 * wording leaves keys and ids alone.
 */
#include "SystemTextDocument.h"

#include <string>

namespace qvtools {
namespace {

// Shared length of the save name array and its three wording arrays. An array with too many
// entries fails to compile, but one with too few compiles and ends in null pointers, so a new
// message has to go into all four at the same position.
constexpr int kSaveTextCount = 23;

// The last part of each save key. Index k here matches index k in every wording array: entry 5,
// SEL_FILE_DELETE, goes with "Create more space." in English.
constexpr const char* kSaveNames[kSaveTextCount] = {
    "ERR_NOOWNER",         "ERR_OWNER",           "ERR_CREATE_SYSTEMDATA",      "ERR_OPEN_DELETE_UI",
    "ERR_OPEN_DELETE_UI_QUIT", "SEL_FILE_DELETE", "SEL_GAME_QUIT",              "SEL_GAME_START",
    "SEL_CREATE_SYSTEMDATA", "LOADING_SYSTEMDATA", "CREATE_SYSTEMDATA",         "CHECK_ERROR_BROKENFILE",
    "CHECK_ERROR",         "CHECK_ERROR_RETRY",   "TROPHY_SETUP",               "TROPHY_SETUP_ERROR",
    "TROPHY_WAIT",         "TROPHY_WAIT_SEL00",   "TROPHY_WAIT_SEL01",          "ERR_GAME_START_HDD_NOSPACE",
    "ERR_SYSTEMDATA_NOFILE", "ERR_SYSTEMDATA_READ", "ERR_SYSTEMDATA_HDD_NOSPACE",
};

// Neighbouring string literals without a comma between them form one entry, which is how the long
// messages at the end span several lines. A comma dropped between two messages would merge them
// and shift every later wording against its name. Entry 19 holds a %s and entries 20 to 22 a %d,
// so these texts are format strings and each placeholder must keep its type.
constexpr const char* kSaveEnglish[kSaveTextCount] = {
    "This save data belongs to another user. Unable to load.",
    "This save data belongs to another user. Unable to load.",
    "#FontType[0]Failed to create system data.",
    "#FontType[0]Could not start the delete utility.",
    "#FontType[0]Could not start the delete utility. Please exit the game.",
    "#FontType[0]Create more space.",
    "#FontType[0]End Game",
    "#FontType[0]Start Game",
    "#FontType[0]Starting System Data Creation",
    "#FontType[0]Loading System Data",
    "#FontType[0]Creating System Data",
    "#FontType[0]Save data is corrupt. Please exit the game.",
    "#FontType[0]A critical error has occurred. Please exit the game.",
    "#FontType[0]Retry",
    "#FontType[0]Setting up trophies.",
    "#FontType[0]Failed to set up trophies. Please exit the game.",
    "Processing trophies.\nPlease wait until you can save.",
    "Processing. Please wait.",
    "Return to Game",
    "#FontType[0]There is not enough available space on the HDD.\nTo play the game, you need at least %s of "
    "empty space.\nExit the game and procure the necessary space.\nUse the delete utility to make more space?",
    "#FontType[0]System Data was not found.\nCreating System Data needs at least %dKB of free space.\nExit the "
    "game and make the necessary space.",
    "#FontType[0]Failed to load system data.\nCreating System Data needs at least %dKB of free space.\nExit the "
    "game and make the necessary space.",
    "#FontType[0]Not enough free space to create System Data on the HDD.\nAt least %dKB of free space is "
    "needed.\nExit the game and make the necessary space.",
};

// Same order and same placeholders as the English array: %s in entry 19, %d in entries 20 to 22. A
// translation may move the placeholder within its sentence but not change its kind.
constexpr const char* kSaveJapanese[kSaveTextCount] = {
    "このセーブデータは他のユーザーのものです。ロードできません。",
    "このセーブデータは他のユーザーのものです。ロードできません。",
    "#FontType[0]システムデータの作成に失敗しました。",
    "#FontType[0]削除ユーティリティの起動に失敗しました。",
    "#FontType[0]削除ユーティリティの起動に失敗しました。ゲームを終了して下さい。",
    "#FontType[0]空き容量を確保する",
    "#FontType[0]ゲームを終了する",
    "#FontType[0]ゲームを開始する",
    "#FontType[0]システムデータの作成を開始します",
    "#FontType[0]システムデータをロード中",
    "#FontType[0]システムデータを作成中",
    "#FontType[0]セーブデータが壊れています。ゲームを終了して下さい。",
    "#FontType[0]重大なエラーが発生しました。ゲームを終了して下さい。",
    "#FontType[0]リトライ",
    "#FontType[0]トロフィーを準備しています。",
    "#FontType[0]トロフィーの準備に失敗しました。ゲームを終了して下さい。",
    "トロフィーを処理しています。\nセーブできるようになるまでお待ち下さい。",
    "処理中です。しばらくお待ち下さい。",
    "ゲームに戻る",
    "#FontType[0]HDDの空き容量が不足しています。\nゲームをプレイするには%s以上の空き容量が必要です。\n"
    "ゲームを終了して空き容量を確保して下さい。\n削除ユーティリティで空き容量を確保しますか？",
    "#FontType[0]システムデータが見つかりません。\nシステムデータの作成には%dKB以上の空き容量が必要です。\n"
    "ゲームを終了して空き容量を確保して下さい。",
    "#FontType[0]システムデータのロードに失敗しました。\nシステムデータの作成には%dKB以上の空き容量が必要です。\n"
    "ゲームを終了して空き容量を確保して下さい。",
    "#FontType[0]HDDにシステムデータを作成する空き容量が不足しています。\n%dKB以上の空き容量が必要です。\n"
    "ゲームを終了して空き容量を確保して下さい。",
};

// Follows the same index and placeholder rules as the other two languages. The #FontType[0] prefix
// is on the same entries in all three; entries 0, 1 and 16 to 18 go without it.
constexpr const char* kSaveKorean[kSaveTextCount] = {
    "이 세이브 데이터는 다른 사용자의 것입니다. 불러올 수 없습니다.",
    "이 세이브 데이터는 다른 사용자의 것입니다. 불러올 수 없습니다.",
    "#FontType[0]시스템 데이터를 만들지 못했습니다.",
    "#FontType[0]삭제 유틸리티를 시작할 수 없습니다.",
    "#FontType[0]삭제 유틸리티를 시작할 수 없습니다. 게임을 종료해 주십시오.",
    "#FontType[0]공간 확보",
    "#FontType[0]게임 종료",
    "#FontType[0]게임 시작",
    "#FontType[0]시스템 데이터 작성을 시작합니다",
    "#FontType[0]시스템 데이터를 불러오는 중",
    "#FontType[0]시스템 데이터를 작성하는 중",
    "#FontType[0]세이브 데이터가 손상되었습니다. 게임을 종료해 주십시오.",
    "#FontType[0]심각한 오류가 발생했습니다. 게임을 종료해 주십시오.",
    "#FontType[0]재시도",
    "#FontType[0]트로피를 설정하는 중입니다.",
    "#FontType[0]트로피를 설정하지 못했습니다. 게임을 종료해 주십시오.",
    "트로피를 처리하는 중입니다.\n세이브할 수 있을 때까지 기다려 주십시오.",
    "처리 중입니다. 잠시 기다려 주십시오.",
    "게임으로 돌아가기",
    "#FontType[0]HDD의 여유 공간이 부족합니다.\n게임을 플레이하려면 %s 이상의 여유 공간이 필요합니다.\n"
    "게임을 종료하고 필요한 공간을 확보해 주십시오.\n삭제 유틸리티로 공간을 확보하시겠습니까?",
    "#FontType[0]시스템 데이터를 찾을 수 없습니다.\n시스템 데이터를 만들려면 %dKB 이상의 여유 공간이 "
    "필요합니다.\n게임을 종료하고 공간을 확보해 주십시오.",
    "#FontType[0]시스템 데이터를 불러오지 못했습니다.\n시스템 데이터를 만들려면 %dKB 이상의 여유 공간이 "
    "필요합니다.\n게임을 종료하고 공간을 확보해 주십시오.",
    "#FontType[0]HDD에 시스템 데이터를 만들 여유 공간이 부족합니다.\n%dKB 이상의 여유 공간이 필요합니다.\n"
    "게임을 종료하고 공간을 확보해 주십시오.",
};

// Length of the network name array and its three wording arrays, which are matched by index like
// the save ones.
constexpr int kNetworkTextCount = 3;

constexpr const char* kNetworkNames[kNetworkTextCount] = {"NOT_MATCH_USER", "DISCONNECT", "PARENTAL_LOCK_ERROR"};

// The parentheses hold two literals that form one entry, so the array still has three elements.
constexpr const char* kNetworkEnglish[kNetworkTextCount] = {
    ("The owner of the save data and the owner of the trophy are different. A present user cannot acquire "
     "the trophy."),
    "Signout.",
    "Online service is disabled because of parental control restrictions.",
};

constexpr const char* kNetworkJapanese[kNetworkTextCount] = {
    "セーブデータの所有者とトロフィーの所有者が異なります。現在のユーザーはトロフィーを獲得できません。",
    "サインアウトしました。",
    "ペアレンタルコントロールの制限により、オンラインサービスは利用できません。",
};

constexpr const char* kNetworkKorean[kNetworkTextCount] = {
    "세이브 데이터의 소유자와 트로피의 소유자가 다릅니다. 현재 사용자는 트로피를 획득할 수 없습니다.",
    "로그아웃되었습니다.",
    "보호자 설정 제한으로 온라인 서비스를 이용할 수 없습니다.",
};

}  // namespace

// Returns the document by value, built afresh on each call from constants alone, so repeated calls
// give the same records in the same order.
GstDocument systemTextDocument() {
  GstDocument document;
  // The next free id. The lambda below holds it by reference, so numbering runs on without gaps
  // across all the groups.
  int32_t id = 0;
  auto add = [&document, &id](std::string key, const char* text) {
    document.entries.push_back(GstWriterEntry{std::move(key), id++, text});
  };
  // The four fixed records take ids 0 to 3, which puts the first save message at id 4.
  add("IDS_APPLI_CODE", "-");
  add("IDS_ERROR_EN_LOADING", "A reading error occurred.\nQuit a game.");
  add("IDS_ERROR_JA_LOADING", "読み込みエラーが発生しました。\nゲームを終了して下さい。");
  add("IDS_ERROR_KO_LOADING", "읽기 오류가 발생했습니다.\n게임을 종료해 주십시오.");
  // Order matters here: English takes ids 4 to 26, Japanese 27 to 49 and Korean 50 to 72.
  const struct {
    const char* code;
    const char* const* texts;
  } saveGroups[] = {{"EN", kSaveEnglish}, {"JA", kSaveJapanese}, {"KO", kSaveKorean}};
  for (const auto& group : saveGroups) {
    for (int k = 0; k < kSaveTextCount; ++k) {
      // For the EN group and k = 19 this adds "IDS_SLD_EN_ERR_GAME_START_HDD_NOSPACE" with id 4 +
      // 19 = 23; the Japanese record of the same message gets 27 + 19 = 46.
      add(std::string("IDS_SLD_") + group.code + "_" + kSaveNames[k], group.texts[k]);
    }
  }
  // The English network texts go under DEF, not EN as in the save group, so the two families
  // cannot share one list of codes. They take ids 73 to 81, three for each code.
  const struct {
    const char* code;
    const char* const* texts;
  } networkGroups[] = {{"DEF", kNetworkEnglish}, {"JA", kNetworkJapanese}, {"KO", kNetworkKorean}};
  for (const auto& group : networkGroups) {
    for (int k = 0; k < kNetworkTextCount; ++k) {
      add(std::string("IDS_NETWORK_") + group.code + "_" + kNetworkNames[k], group.texts[k]);
    }
  }
  return document;
}

}  // namespace qvtools
