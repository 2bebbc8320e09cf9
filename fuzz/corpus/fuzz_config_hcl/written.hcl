defaultserver = "prod"
lang = "en"
servers = [
  {
    name = "prod"
    address = "https://p"
    access_key = "k1"
  },
]
