#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tessaly {

// How a written page refers to a file of the program folder (the stylesheet, the toolbar and
// waiting pictures): the folder, then `parts`, joined by "/". The page is based on a file address,
// so this is an address path, and the browser must read it back as the same folder whatever its
// name: a "#" would start a fragment, a "?" a query, a "%" an escape, a blank or "&" is no address
// text. So every byte but letters, digits, "/" and - . _ ~ ! $ ' ( ) * + , ; = : @ is
// percent-encoded (a non-ASCII letter as its UTF-8 bytes). The result needs no further escaping
// inside a double-quoted attribute. An ordinary folder ("/opt/tessaly") comes out unchanged.
std::string programFileAddress(std::string_view folder, std::initializer_list<std::string_view> parts);

}  // namespace tessaly
