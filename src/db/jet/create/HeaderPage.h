// The database header page (page 0): format version, code page, sort order, the password and
// the creation date, the middle of it masked as Jet masks it.
#pragma once

#include <string>

#include "db/jet/Format.h"
#include "db/jet/create/PageBytes.h"

namespace tn::jet::create {

// The stream cipher Jet masks the header with (RC4); applying it twice restores the bytes.
void Rc4(std::uint32_t key, std::uint8_t* data, std::size_t size);

// password: UTF-8, at most 20 characters; creationDate: a Jet date value (days since
// 1899-12-30). Jet 4 keeps the password masked with the creation date as well.
Bytes BuildHeaderPage(JetVersion version, const std::string& password, double creationDate);

}  // namespace tn::jet::create
