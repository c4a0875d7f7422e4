#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vorn {

// A link that carries account or billing news into the application: the verification and reset e-mails' web
// addresses, the browser's return from a checkout or the billing portal, and the same news on the custom scheme
// "razovadodo". Parsed from an opened URL, held by the root state as its pending link until it is carried out.
// Equal when the kind and the payload are equal (an absent payload equals only an absent one).
struct AppDeepLink {
  enum class Kind {
    // Verify the address with `value`, the token (web link only; never empty).
    authVerify,
    // Reset the password with `value`, the token; from the custom scheme it may be absent or empty.
    authPasswordReset,
    // A checkout finished; `value` is its session id, absent when the link has none that is not empty.
    billingSuccess,
    // The web page has verified the address already (custom scheme only).
    authVerified,
    billingCancelled,
    billingPortalReturn,
  };

  static constexpr char kCustomScheme[] = "razovadodo";

  Kind kind = Kind::authVerified;
  std::optional<QString> value;

  // The link `url` is, with the application's web host (the web host setting); none for any other URL.
  static std::optional<AppDeepLink> parse(const QUrl& url);
  // The same against `webHost`, compared lower-cased.
  static std::optional<AppDeepLink> parse(const QUrl& url, const QString& webHost);
  // The value of the first query item named exactly `name`; none without a query, without such an item, or when
  // that item has no value ("?token"). Later items of the same name are ignored.
  static std::optional<QString> queryValue(const QString& name, const QUrl& url);

  // The kind's name, for logs; never a token.
  QString kindName() const;

  friend bool operator==(const AppDeepLink&, const AppDeepLink&) = default;
};

}  // namespace vorn
