defaultserver = "prod"
lang = "en-AU"
servers = [
  {
    access_key = "plain-key-0001"
    address = "https://vrx.example.com/"
    name = "prod"
  },
  {
    access_key = "k`;#\" \n  tail"
    address = "http://h.example/#frag;x"
    name = "tick`\nline;semi#hash \"q\"  sep"
  },
  {
    access_key = "'single' \\\\back"
    address = "http://user:pa ss@h.example/api"
    name = " padded "
  },
]
