// The cipher that keeps saved passwords: three-key triple DES, each 8-byte
// block on its own (ECB), through OpenSSL's libcrypto.
#pragma once

#include <string>
#include <string_view>

namespace qlx::config {

// The 24-byte key: QLX_PASSWORD_KEY (48 hexadecimal digits), else the file
// named by QLX_PASSWORD_KEY_FILE holding them, else the built-in key that
// passwords stored by earlier installations were enciphered with.
std::string passwordKey();

// The 16 hexadecimal digits a caller of the connection-information exports
// must give: QLX_CONNECTION_INFO_ACCESS, else the file named by
// QLX_CONNECTION_INFO_ACCESS_FILE, else the built-in text.
std::string connectionInfoAccessText();

// Enciphers or deciphers whole 8-byte blocks; `data.size()` must be a
// multiple of 8. Returns nothing on a library failure.
std::string encipherBlocks(std::string_view data, std::string_view key);
std::string decipherBlocks(std::string_view data, std::string_view key);

// A password as stored: the text, a zero byte and blanks up to the next
// multiple of 8 (an empty text gives one block), enciphered.
std::string encipherPassword(std::string_view text, std::string_view key);
// The text back: empty for an empty value or one whose first byte is zero,
// otherwise the deciphered bytes up to the first zero.
std::string decipherPassword(std::string_view enciphered, std::string_view key);

}  // namespace qlx::config
