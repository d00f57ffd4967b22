#pragma once

// Filling the service from pet folders, for whoever hosts it: a folder becomes a catalog
// character or the delivered custom pet of a user's request. Its files are hashed and
// kept in the blob store; pet.json is rewritten with the id and origin the app expects.

#include "store/blob_store.h"
#include "store/database.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace kibbo::server {

// A folder or an argument that cannot be published; what() says why.
class AdminError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct PublishResult {
    std::string petId;
    std::size_t files = 0;
    std::int64_t bytes = 0;
};

// Publishes (or republishes) `folder` as the catalog character `code` (^[a-z0-9]{1,57}$):
// pet id "paid-" + code, origin paid, its name, species, blurb, tags, voices and actions
// from pet.json, its "card" picture as the card.
PublishResult publishCharacter(Database& db, const BlobStore& blobs, const std::string& folder,
                               const std::string& code, std::int64_t nowMs);

// Delivers `folder` as the custom pet of request `requestId` of the user whose phone is
// `phone` (who must have signed in once). The pet id is `petId`, or "custom-r" + the
// request id; the name is `name`, or pet.json's. Delivering again replaces the files.
PublishResult deliverCustomPet(Database& db, const BlobStore& blobs, const std::string& folder,
                               const std::string& phone, const std::string& requestId,
                               std::optional<std::string> petId, std::optional<std::string> name,
                               std::int64_t nowMs);

}  // namespace kibbo::server
