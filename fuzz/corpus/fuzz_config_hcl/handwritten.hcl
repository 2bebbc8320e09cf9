// comment
defaultServer = "prod" # trailing
lang = "de"
/* block
comment */
servers {
  name = "prod"
  address = "https://p"
  access_key = "k1 ${x} %{y}"
}
servers {
  name = "dev", address = "https://d", access_key = "k2"
}
extra = { n = 1.5, b = true, z = null, l = ["a", 2] }
