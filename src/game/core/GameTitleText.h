#pragma once
// The title's own texts, in UTF-8: the question to Japanese and Chinese players about swapping the
// decide and cancel buttons, and its cancel choice. The title converts them to the windows' encoding;
// the sample data's font carries their characters.

inline constexpr const char* kTitleQuestionJapan =
    "現在のコントローラーボタン設定は：\nAボタン > 決定\nBボタン > キャンセル\n\n下記のボタン設定に変更しますか？\nA"
    "ボタン > キャンセル\nBボタン > 決定\n\n＊ゲーム内の画像とチュートリアルには反映されません。\n他のボタン設定を変更"
    "したい場合はキーコンフィグ画面にて行ってください。";
inline constexpr const char* kTitleQuestionChina =
    "現在遊戲手柄的按鍵設定為：\nA鍵 > 確認\nB鍵 > 取消\n\n是否改變為以下設定？\nA鍵 > 取消\nB鍵 > 確認\n\n*本次修改不"
    "會反映在遊戲內的圖片及教學內容中\n其他按鍵相關設定請在按鍵重設畫面進行";
inline constexpr const char* kTitleQuestionCancelJapan = "キャンセル";
inline constexpr const char* kTitleQuestionCancelChina = "CANCEL";
